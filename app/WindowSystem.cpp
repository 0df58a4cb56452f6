// SPDX-License-Identifier: MIT
#include "app/WindowSystem.h"

#include <QDir>
#include <QLibraryInfo>
#include <QStringList>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace app {

namespace {

std::string env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// Connects and hands the connection back at once: the X server answered and let us in.
bool xReachable()
{
    if (env("DISPLAY").empty())
        return false;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const bool ok = c && xcb_connection_has_error(c) == 0;
    if (c)
        xcb_disconnect(c);
    return ok;
}

// The compositor's socket, found the way its client library finds it.
bool waylandReachable()
{
    if (!env("WAYLAND_SOCKET").empty())
        return true; // an inherited connection: nothing to try without taking it over
    std::string name = env("WAYLAND_DISPLAY");
    if (name.empty())
        return false;
    if (name.front() != '/') {
        const std::string runtime = env("XDG_RUNTIME_DIR");
        if (runtime.empty())
            return false;
        name = runtime + "/" + name;
    }
    sockaddr_un addr{};
    if (name.size() >= sizeof(addr.sun_path))
        return false;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, name.c_str(), name.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0;
    ::close(fd);
    return ok;
}

// Whether the toolkit has a plugin for the platform: the Wayland one is a
// separate package that may be missing.
bool pluginInstalled(const QString& prefix)
{
    QStringList dirs{QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms")};
    const QString own = qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH");
    if (!own.isEmpty())
        dirs << own;
    for (const QString& p : qEnvironmentVariable("QT_PLUGIN_PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        dirs << p + QStringLiteral("/platforms");
    for (const QString& d : dirs)
        if (!QDir(d).entryList({QStringLiteral("libq") + prefix + QStringLiteral("*.so")}, QDir::Files).isEmpty())
            return true;
    return false;
}

bool waylandUsable()
{
    return waylandReachable() && pluginInstalled(QStringLiteral("wayland"));
}

std::string elsewhere()
{
    return "; `noisebed play` plays the sound without a window, `noisebed render` writes it to a file";
}

} // namespace

WindowSystem WindowSystem::find()
{
    const std::string chosen = env("QT_QPA_PLATFORM");
    if (!chosen.empty()) {
        // The user's choice, a list tried in order: check the ones that need a
        // server, trust the others (offscreen, vnc, eglfs) to know their business.
        for (const QString& entry : QString::fromStdString(chosen).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QString name = entry.section(QLatin1Char(':'), 0, 0);
            if (name == QStringLiteral("xcb") ? xReachable()
                                              : name.startsWith(QStringLiteral("wayland")) ? waylandUsable() : true)
                return {chosen, {}};
        }
        return {{}, "cannot open a window: no display named by QT_QPA_PLATFORM=" + chosen + " can be reached"
                        + elsewhere()};
    }
    // Like the toolkit: Wayland where the session is Wayland (but on GNOME, whose
    // Wayland lacks window decorations for us), X otherwise or as the fallback.
    const bool preferWayland = env("XDG_SESSION_TYPE") == "wayland"
        && QString::fromStdString(env("XDG_CURRENT_DESKTOP")).toLower().indexOf(QStringLiteral("gnome")) < 0;
    if (preferWayland && waylandUsable())
        return {"wayland", {}};
    if (xReachable())
        return {"xcb", {}};
    if (waylandUsable())
        return {"wayland", {}};
    const std::string display = env("DISPLAY");
    const std::string wayland = env("WAYLAND_DISPLAY");
    std::string why;
    if (display.empty() && wayland.empty())
        why = "cannot open a window: neither DISPLAY nor WAYLAND_DISPLAY is set";
    else if (!display.empty())
        why = "cannot open a window: the display " + display + " cannot be reached";
    else if (waylandReachable())
        why = "cannot open a window: the Wayland display " + wayland
            + " answers but the toolkit's Wayland plugin (qt6-wayland) is not installed";
    else
        why = "cannot open a window: the Wayland display " + wayland + " cannot be reached";
    return {{}, why + elsewhere()};
}

} // namespace app
