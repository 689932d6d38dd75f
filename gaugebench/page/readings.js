// What the simulator side's numbers mean, as plain functions (no page): a
// needle's value on its scale, the radio's digits as the gauges read them,
// and the note beside each control.
export const round = (v, digits) => +(+v).toFixed(digits);

// What a needle's value reads on its gauge's scale: the bench's description
// of the gauge gives its unit, factor and digits (null: a bare number).
export const reading = (needle, v) =>
  (needle ? `${(v * needle.factor).toFixed(needle.digits)} ${needle.unit}` : String(round(v, 2)));

// The radio's digits as the gauges read them: without the extension switch,
// only hundreds, tens and ones.
export function frequencyShown(khz, extension) {
  const t = Math.round(khz * 10), d = [1e4, 1e3, 1e2, 10, 1].map((p) => Math.floor(t / p) % 10);
  const main = (d[1] << 8) | (d[2] << 4) | d[3], ext = (d[0] << 8) | d[4];
  const shown = extension ? d[0] * 1000 + d[1] * 100 + d[2] * 10 + d[3] + d[4] / 10 : d[1] * 100 + d[2] * 10 + d[3];
  return { main, ext, shown, ignored: !extension && (d[0] !== 0 || d[4] !== 0) };
}

// What a control means beside its number: the raw variable, and what the
// gauge will show for it (a switch: what the gauge makes of it, from the
// bench's description).  A string, or { text, note }.
export function shows(c, values) {
  const v = values[c.id];
  if (v === undefined) return '';
  if (c.kind === 'switch') return c.note ?? '';
  const factor = c.factor ?? 1;
  switch (c.id) {
    case 'var-0x90': return `${c.token} = ${round(v * factor, 2)}: needle term ${(v).toFixed(0)} °F`;
    case 'var-0x15e': return `${c.token} = ${round(v * factor, 4)}: needle term ${(v).toFixed(0)} °F`;
    case 'adf-frequency': {
      const f = frequencyShown(v, values['var-0x11']);
      const words = `0x10 = 0x${f.main.toString(16).padStart(4, '0')}, 0x12 = 0x${f.ext.toString(16).padStart(4, '0')}`;
      return { text: `${words}: the dial and readout show ${f.shown} kHz`,
               note: f.ignored ? 'The thousands and tenths count only with the extension switch on.' : '' };
    }
    default:
      if (c.kind === 'number' && factor !== 1) return `${c.token} = ${round(v * factor, 3)}`;
      return '';
  }
}
