// Quillvane: the message-pump step of long loops.
#include "platform/pump.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace qv {

void ProcessMessages() {
    static QElapsedTimer since_last;
    static int calls = 0;
    // Reading the clock costs more than the check itself: look at it every 64th call only.
    if ((++calls & 63) != 0 && since_last.isValid()) return;
    if (since_last.isValid() && since_last.elapsed() < 20) return;
    since_last.start();
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

} // namespace qv
