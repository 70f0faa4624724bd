// The panel of the running program's numbers: a slider and a field each, the
// program's own value marked, and a button back to the original. A change
// goes to the program at once and is drawn from its next frame. The page's
// address carries the changed numbers (set=NAME=VALUE, as --set), so that a
// link to it draws the same picture.

// A slider over a whole 16-bit range would move in steps of hundreds: it
// spans the neighbourhood of the program's own value, and the field takes
// the rest of the range.
function sliderRange(n) {
  const reach = 4 * Math.abs(n.original) + 16;
  return [Math.max(n.min, n.original - reach), Math.min(n.max, n.original + reach)];
}

export class NumbersPanel {
  constructor(page) {
    this.page = page;
    this.rows = new Map();  // name -> { number, slider, field, row }
    this.linkedProgram = null;
    this.linked = [];       // the address's settings, for the program it names
    this.run = null;
    page.el('numbers-original').addEventListener('click', () => this.toOriginal());
  }

  fromQuery(q) {
    this.linkedProgram = q.get('program');
    this.linked = q.getAll('set');
  }

  // The --set arguments of a run of `name`: the address's, when it names that
  // program.
  args(name) { return name === this.linkedProgram ? this.linked.flatMap((s) => ['--set', s]) : []; }

  // The program has started (its settings applied): the panel shows its numbers.
  runStarted(run) {
    this.run = run;
    this.rows.clear();
    const list = this.page.el('numbers-list');
    list.textContent = '';
    const text = run.module.UTF8ToString(run.module._plasma_web_numbers());
    for (const line of text.split('\n').filter((l) => l)) {
      const [name, value, original, start, min, max, meaning] = line.split('\t');
      const n = { name, value: +value, original: +original, start: +start, min: +min, max: +max, meaning };
      list.append(this.makeRow(n));
    }
    this.page.el('numbers').hidden = this.rows.size === 0;
    this.showChanged();
  }

  makeRow(n) {
    const row = document.createElement('div');
    row.className = 'number';
    row.dataset.name = n.name;
    const label = document.createElement('label');
    label.htmlFor = `number-${n.name}`;
    label.textContent = n.name;
    label.title = n.meaning;
    const [low, high] = sliderRange(n);
    const slider = document.createElement('input');
    Object.assign(slider, { type: 'range', min: low, max: high, step: 1, value: n.value });
    slider.setAttribute('aria-label', `${n.name}: ${n.meaning}`);
    // The program's own value, as a tick on the slider.
    const ticks = document.createElement('datalist');
    ticks.id = `number-${n.name}-original`;
    ticks.append(new Option('', String(n.original)));
    slider.setAttribute('list', ticks.id);
    const field = document.createElement('input');
    Object.assign(field, { type: 'number', id: `number-${n.name}`, min: n.min, max: n.max, step: 1, value: n.value });
    const mark = document.createElement('span');
    mark.className = 'original';
    mark.textContent = `original ${n.original}`;
    const meaning = document.createElement('span');
    meaning.className = 'meaning';
    meaning.textContent = n.meaning;
    row.append(label, slider, ticks, field, mark, meaning);
    const entry = { number: n, slider, field, row };
    this.rows.set(n.name, entry);
    slider.addEventListener('input', () => this.set(entry, Number(slider.value)));
    field.addEventListener('change', () => this.set(entry, Number(field.value)));
    return row;
  }

  // One number to `value`, or the reason it cannot be, on the panel.
  set(entry, value) {
    const run = this.run;
    if (!run || run.dead || run.ended || run !== this.page.run) return false;
    const m = run.module;
    const n = m.lengthBytesUTF8(entry.number.name) + 1, name = m._malloc(n);
    m.stringToUTF8(entry.number.name, name, n);
    const error = m.UTF8ToString(m._plasma_web_set_number(name, Math.trunc(value)));
    m._free(name);
    if (error) {
      this.page.el('numbers-error').textContent = error;
      this.show(entry, entry.number.value);
      return false;
    }
    this.page.el('numbers-error').textContent = '';
    entry.number.value = Math.trunc(value);
    this.show(entry, entry.number.value);
    this.showChanged();
    return true;
  }

  show(entry, value) {
    entry.slider.value = String(value);
    entry.field.value = String(value);
    entry.row.classList.toggle('changed', value !== entry.number.original);
  }

  // A hot key of the window's picked or changed a number: the panel shows
  // the program's values again, and the notice what the key did.
  hotKeyDone() {
    const run = this.run;
    if (!run || run.dead || run.ended) return;
    const text = run.module.UTF8ToString(run.module._plasma_web_numbers());
    for (const line of text.split('\n').filter((l) => l)) {
      const [name, value] = line.split('\t');
      const entry = this.rows.get(name);
      if (!entry) continue;
      entry.number.value = +value;
      this.show(entry, entry.number.value);
    }
    this.page.notice(run.module.UTF8ToString(run.module._plasma_web_number_notice()));
    this.showChanged();
  }

  toOriginal() {
    const run = this.run;
    if (!run || run.dead || run.ended) return;
    run.module._plasma_web_original_numbers();
    for (const entry of this.rows.values()) {
      entry.number.value = entry.number.original;
      this.show(entry, entry.number.value);
    }
    this.page.el('numbers-error').textContent = '';
    this.showChanged();
  }

  // The changed numbers: in the address, and marked on the panel.
  showChanged() {
    const changed = [...this.rows.values()].filter((e) => e.number.value !== e.number.original);
    for (const e of this.rows.values()) e.row.classList.toggle('changed', e.number.value !== e.number.original);
    this.page.el('numbers-original').disabled = changed.length === 0;
    if (!this.run) return;
    this.linkedProgram = this.run.name;
    this.linked = changed.map((e) => `${e.number.name}=${e.number.value}`);
    const q = new URLSearchParams(location.search);
    q.delete('set');
    q.set('program', this.run.name);
    // NAME=VALUE kept readable in the address: '=' needs no escape in a value.
    const query = [q.toString().replaceAll('%3D', '='), ...this.linked.map((s) => `set=${s}`)]
      .filter((s) => s).join('&');
    history.replaceState(null, '', `${location.pathname}?${query}${location.hash}`);
  }

  // What the host says of the run: a run with changed numbers says so.
  hostStatus(text) {
    const changed = text.split(', ').find((part) => part.startsWith('changed numbers: ')) || '';
    this.page.el('numbers-note').textContent = changed ? `${changed} (not the original)` : 'the original numbers';
    document.title = changed ? `Plasma - ${this.run ? this.run.name : ''} - ${changed}` : 'Plasma';
  }

  // For tests and the console: the numbers as the panel has them.
  state() {
    return {
      note: this.page.el('numbers-note').textContent,
      error: this.page.el('numbers-error').textContent,
      values: Object.fromEntries([...this.rows].map(([k, e]) => [k, e.number.value])),
    };
  }
}
