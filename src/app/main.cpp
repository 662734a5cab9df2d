/*
 * Starts the application: checks for a display, sets the application names, then builds the
 * platform seam, the settings store and the main window. The window borrows the first two by
 * reference, so they are declared before it and outlive it.
 */
#include "app/frmmain.h"
#include "app/qtplatform.h"
#include "quorvin_version.h"
#include "settings/settings.h"

#include <QApplication>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>

namespace {

// Without a display Qt would abort with a long plug-in trace; one plain line serves better.
bool displayAvailable()
{
#if defined(Q_OS_LINUX) || defined(Q_OS_FREEBSD)
    // A Qt platform chosen explicitly, such as offscreen, needs neither the X11 nor the Wayland
    // variable.
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        return true;
    return qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
#else
    return true;
#endif
}

} // namespace

int main(int argc, char *argv[])
{
    if (!displayAvailable()) {
        std::fputs("Quorvin needs a graphical display (set DISPLAY or WAYLAND_DISPLAY), and none was found.\n", stderr);
        return EXIT_FAILURE;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvin"));
    QApplication::setApplicationVersion(QStringLiteral(QUORVIN_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.quorvin.Quorvin"));

    QtPlatform platform;
    SettingsStore store;
    frmMain window(platform, store);
    window.show();
    return app.exec();
}
