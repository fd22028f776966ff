// Quillvane: the application's standard error box.
#include "formlib/standard_error_box.h"

#include <QMessageBox>

namespace qv {

void ShowStandardErrorBox(const QString& message) {
    QMessageBox box(QMessageBox::Critical, QString::fromUtf8(kApplicationTitle),
                    message + QLatin1Char('.'), QMessageBox::Ok);
    box.setObjectName(QStringLiteral("StandardErrorBox"));
    box.exec();
}

} // namespace qv
