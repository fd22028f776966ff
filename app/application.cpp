// Quillvane: the application object: title, program name and the standard error box.
#include "app/application.h"

#include <QFileInfo>
#include <QMessageBox>
#include <exception>

namespace qv {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ShowStandardErrorBox(QString::fromUtf8(e.what()));
    } catch (...) {
        ShowStandardErrorBox(QStringLiteral("Unknown error"));
    }
    return false;
}

void ShowStandardErrorBox(const QString& message) {
    QMessageBox box(QMessageBox::Critical, QString::fromUtf8(kApplicationTitle),
                    message + QLatin1Char('.'), QMessageBox::Ok);
    box.setObjectName(QStringLiteral("StandardErrorBox"));
    box.exec();
}

QString program_file_name() {
    // argv[0], not /proc/self/exe: a copy or a link under another name keeps its own record.
    QStringList args = QCoreApplication::arguments();
    QString path = args.isEmpty() ? QCoreApplication::applicationFilePath() : args.first();
    QString name = QFileInfo(path).completeBaseName();
    return name.isEmpty() ? QStringLiteral("qvane") : name;
}

} // namespace qv
