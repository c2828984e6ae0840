#pragma once

namespace keel {

// Decodes standard base64 (RFC 4648 alphabet). Characters outside the
// alphabet are skipped and the first "=" ends the text. On success `out` is a
// malloc'ed block and the result its length; on failure `out` is null and
// the result 0.
int base64Decode(const unsigned char* in, unsigned int inLength, unsigned char** out);

} // namespace keel
