#include "platform/ui/Appearance.h"

#include "platform/ui/Font.h"

#include <QApplication>
#include <QFile>
#include <QFont>

namespace platform {

QString Appearance::styleSheetPath() {
    return QStringLiteral(":/styles/shell.qss");
}

void Appearance::install() {
    // Families the screens ask for by name.
    for (const char *family : {"STHeitiSC-Medium", "STHeitiSC-Light", "Helvetica", "Helvetica-Bold",
                               "Heiti SC", ".HelveticaNeueUI"})
        QFont::insertSubstitution(QString::fromLatin1(family), systemFontFamily());
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app)
        return;
    QFont font = systemFontOfSize(15);
    app->setFont(font);
    QFile qss(styleSheetPath());
    if (qss.open(QIODevice::ReadOnly))
        app->setStyleSheet(QString::fromUtf8(qss.readAll()));
}

} // namespace platform
