// Quillvane: the message-pump step of long loops.
#pragma once

namespace qv {

// Lets pending window events run (QCoreApplication::processEvents), so that windows stay
// painted and answer input during a long loop. Returns at once when the last step ran less
// than about 20 ms ago, which keeps loops over millions of items fast. Does nothing when no
// application object exists (the command line, core tests).
void ProcessMessages();

} // namespace qv
