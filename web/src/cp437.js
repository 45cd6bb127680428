// Bytes as the DOS code page 437 shows them: ASCII as it is, 0x80 to 0xFF as their DOS characters.
'use strict';

const Cp437High =
  'ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐' +
  '└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0';

// The text of bytes[from, to); a BEL (0x07) rings rather than shows, so it is left out.
function decodeCp437(bytes, from = 0, to = bytes.length) {
  let text = '';
  let run = from;
  const flush = (end) => {
    if (end > run) text += String.fromCharCode.apply(null, bytes.subarray(run, end));
  };
  for (let i = from; i < to; i++) {
    const byte = bytes[i];
    if (byte >= 0x80 || byte === 0x07) {
      flush(i);
      if (byte !== 0x07) text += Cp437High[byte - 0x80];
      run = i + 1;
    } else if (i - run >= 4096) {
      flush(i);
      run = i;
    }
  }
  flush(to);
  return text;
}
