// Files the page hands to the visitor, and bytes handed to tests as text.

// "<program>-<YYYYmmdd-HHMMSS><extension>", as the native host names its captures.
export function stampedName(program, extension) {
  const d = new Date(), two = (n) => String(n).padStart(2, '0');
  const stamp = `${d.getFullYear()}${two(d.getMonth() + 1)}${two(d.getDate())}-` +
                `${two(d.getHours())}${two(d.getMinutes())}${two(d.getSeconds())}`;
  return `${program}-${stamp}${extension}`;
}

export function download(blob, name) {
  const url = URL.createObjectURL(blob);
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
}

export function toBase64(bytes) {
  let s = '';
  for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(s);
}
