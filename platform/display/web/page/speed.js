// The speeds the speed keys step through, in frames a second, slowest first;
// 0 (unpaced) is the top rung.
const kSpeedLadder = [1, 2, 5, 10, 17, 35, 70, 140, 280, 0];

function rank(fps) { return fps === 0 ? Infinity : fps; }
export function slowerSpeed(fps) {
  let slower = kSpeedLadder[0];
  for (const rung of kSpeedLadder) if (rank(rung) < rank(fps)) slower = rung;
  return slower;
}
export function fasterSpeed(fps) {
  for (const rung of kSpeedLadder) if (rank(rung) > rank(fps)) return rung;
  return 0;
}
export function speedText(fps) {
  if (fps === 0) return 'unpaced';
  return fps === 1 ? '1 frame a second' : `${fps} frames a second`;
}
