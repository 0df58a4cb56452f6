// SPDX-License-Identifier: MIT
#include "tests/e2e/NoisebedProcess.h"

#include "tests/e2e/Waits.h"

#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <xcb/xcb.h>

#include <csignal>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace e2e {

// The display and log path are stored first because xdotool(), closeWindow() and log() read them
// later. QT_QPA_PLATFORM and WAYLAND_DISPLAY are removed so that DISPLAY is the only display named
// to the program. Its data and state folders are put under dataHome.
bool NoisebedProcess::start(const QString& display, const QString& dataHome, std::string* why)
{
    display_ = display;
    logPath_ = dataHome + QStringLiteral("/noisebed.log");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    env.insert(QStringLiteral("XDG_STATE_HOME"), dataHome + QStringLiteral("/state"));
    process_.setProcessEnvironment(env);
    process_.setStandardOutputFile(QProcess::nullDevice());
    // Standard error goes to the file that log() and waitForLog() read back, and standard output
    // is discarded, so the log holds only what the program writes to stderr.
    process_.setStandardErrorFile(logPath_);
    process_.start(QStringLiteral(NOISEBED_BINARY), {});
    if (!process_.waitForStarted(5000)) {
        *why = "noisebed could not be started";
        return false;
    }
    // This polls every 50 ms for up to 15 s, keeping the largest visible window named exactly
    // "noisebed". For example, a 200×40 window has an area of 8000, below 100×100, so the wait
    // goes on; a 640×480 window ends it.
    const bool shown = waitFor([this] {
        // The toolkit may map more than one small window of that name; the program's window is the largest.
        window_.clear();
        double largest = 0;
        const QStringList ids = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                         QStringLiteral("^noisebed$")})
                                    .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString& id : ids) {
            const QSizeF size = windowSize(id.trimmed());
            if (size.width() * size.height() > largest) {
                largest = size.width() * size.height();
                window_ = id.trimmed();
            }
        }
        // The wait also ends once the process has exited, so a program that dies at start does not
        // hold the test for the full 15 s.
        return largest >= 100 * 100 || process_.state() == QProcess::NotRunning;
    }, 15000);
    // An exit during the wait still makes shown true, so an empty window_ is what marks that case.
    // The log is appended to the reason.
    if (!shown || window_.isEmpty()) {
        *why = "no noisebed window showed; its log:\n" + log().toStdString();
        return false;
    }
    return true;
}

void NoisebedProcess::stop()
{
    stopProcess(process_);
}

// This parses the "Geometry: WxH" line of xdotool's output. When nothing matches, for example
// because the window is gone or xdotool failed, it gives an empty QSizeF, which callers treat as
// nothing to act on.
QSizeF NoisebedProcess::windowSize(const QString& window) const
{
    const QString geometry = xdotool({QStringLiteral("getwindowgeometry"), window});
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Geometry: (\\d+)x(\\d+)")).match(geometry);
    return m.hasMatch() ? QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()) : QSizeF();
}

// This runs on this program's display and inherits the rest of the environment, blocking for up to
// 10 s. Only standard output is returned, so a failure shows up as an empty or unmatched string.
QString NoisebedProcess::xdotool(const QStringList& args) const
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display_);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("xdotool"), args);
    p.waitForFinished(10000);
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

// The control's rectangle in the layout's own points, and the size of the layout's screen.
QRectF NoisebedProcess::designRect(const QString& control, QSizeF* screen) const
{
    // If the layout file cannot be opened, the result is an empty rectangle and *screen is left as
    // it was.
    const QByteArray resources = qgetenv("NOISEBED_RESOURCES");
    QFile file(QString::fromLocal8Bit(resources) + QStringLiteral("/HXViewController.ui"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QXmlStreamReader xml(&file);
    // origins and names are parallel stacks with one entry per open widget element. A new widget
    // starts at its parent's origin until its own geometry property closes.
    std::vector<QPointF> origins; // each open widget's top left, in the screen's points
    std::vector<QString> names;
    QString property;
    QRectF local;
    QString field;
    QRectF found;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const auto tag = xml.name();
            if (tag == QLatin1String("widget")) {
                origins.push_back(origins.empty() ? QPointF() : origins.back());
                names.push_back(xml.attributes().value(QLatin1String("name")).toString());
            } else if (tag == QLatin1String("property")) {
                // The property name is kept until its end tag, so x, y, width and height are taken
                // only inside a geometry property.
                property = xml.attributes().value(QLatin1String("name")).toString();
            } else if (property == QLatin1String("geometry") &&
                       (tag == QLatin1String("x") || tag == QLatin1String("y") || tag == QLatin1String("width") ||
                        tag == QLatin1String("height"))) {
                // readElementText consumes the element's end tag, so the end tags of x, y, width
                // and height never reach the isEndElement branch below.
                const double v = xml.readElementText().toDouble();
                if (tag == QLatin1String("x")) local.moveLeft(v);
                else if (tag == QLatin1String("y")) local.moveTop(v);
                else if (tag == QLatin1String("width")) local.setWidth(v);
                else local.setHeight(v);
            }
        } else if (xml.isEndElement()) {
            const auto tag = xml.name();
            // The absolute origin is the parent's origin plus the local offset. For example, a
            // parent at (10,20) and a child geometry of x=5, y=7 give the child (15,27).
            if (tag == QLatin1String("property") && property == QLatin1String("geometry") && !origins.empty()) {
                const QPointF parent = origins.size() > 1 ? origins[origins.size() - 2] : QPointF();
                origins.back() = parent + local.topLeft();
                // Only the outermost widget's geometry sets the screen size.
                if (origins.size() == 1)
                    *screen = local.size();
                // If several widgets share the name, the last one in document order wins.
                if (names.back() == control)
                    found = QRectF(origins.back(), local.size());
                // This is reset so that the next widget's geometry does not start from these
                // values.
                local = QRectF();
            }
            if (tag == QLatin1String("property"))
                property.clear();
            if (tag == QLatin1String("widget")) {
                origins.pop_back();
                names.pop_back();
            }
        }
    }
    // The result is empty when no widget of that name has a geometry.
    return found;
}

void NoisebedProcess::click(const QString& control, double across)
{
    QSizeF screen;
    const QRectF r = designRect(control, &screen);
    // Nothing is clicked when the control is unknown or has no size, or when the screen size was
    // not read.
    if (r.isEmpty() || screen.isEmpty())
        return;
    // The window shows the screen scaled to fit, aspect kept, centred.
    const QSizeF size = windowSize(window_);
    if (size.isEmpty())
        return;
    const double w = size.width(), h = size.height();
    // For example, a 320×480 screen in a 640×480 window gives s = min(2, 1) = 1 and a left margin
    // of 160. A control at left 20 and width 100, with across 0.5, is then clicked at x = 160 + 70
    // = 230.
    const double s = std::min(w / screen.width(), h / screen.height());
    const double x = (w - screen.width() * s) / 2 + (r.left() + r.width() * across) * s;
    const double y = (h - screen.height() * s) / 2 + r.center().y() * s;
    // No --sync: it waits for the pointer to move, which never happens when it is there already.
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window_,
             QString::number(int(x)), QString::number(int(y)), QStringLiteral("click"), QStringLiteral("1")});
}

// windowfocus comes first so that the keys reach the program's window. --clearmodifiers lifts any
// held modifiers while typing.
void NoisebedProcess::key(const QString& keys)
{
    // No --sync: without a window manager nobody confirms the focus change it waits for.
    xdotool({QStringLiteral("windowfocus"), window_, QStringLiteral("key"),
             QStringLiteral("--clearmodifiers"), keys});
}

void NoisebedProcess::closeWindow()
{
    // What a window manager sends when the user closes a window.
    xcb_connection_t* c = xcb_connect(display_.toLocal8Bit().constData(), nullptr);
    // xcb_connect returns a connection object even when it fails, and that object still has to be
    // disconnected.
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return;
    }
    // Atoms are interned with only_if_exists 0. A missing reply gives XCB_ATOM_NONE. xcb allocates
    // the reply with malloc, so it is freed here.
    auto atom = [c](const char* name) {
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return a;
    };
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    // window_ holds the decimal window id printed by xdotool.
    event.window = window_.toUInt();
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask, the X server delivers the message only to the client that created
    // the window.
    xcb_send_event(c, 0, event.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    // A round trip before letting go: the server drops requests of a client that leaves before it has read them,
    // so a close sent and at once disconnected is lost now and then. Its reply means the event has gone out.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_disconnect(c);
}

void NoisebedProcess::sendSignal(int signal)
{
    // A process that has ended is not signalled, so a stale pid is never used.
    if (process_.state() != QProcess::NotRunning)
        ::kill(static_cast<pid_t>(process_.processId()), signal);
}

QString NoisebedProcess::log() const
{
    // The whole file is read on each call. The result is an empty string until the file exists.
    QFile file(logPath_);
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
}

bool NoisebedProcess::waitForLog(const QString& text, int ms)
{
    // The log is read again on every 50 ms pass, and the text counts wherever it appears,
    // including output from before the call.
    return waitFor([&] { return log().contains(text); }, ms);
}

bool NoisebedProcess::waitForExit(int ms)
{
    // The result is true at once if the process had already ended.
    if (process_.state() == QProcess::NotRunning || process_.waitForFinished(ms))
        return true;
    // Still running: say whether the window is gone, and where the program's threads are.
    const QString windows = xdotool({QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^noisebed$")});
    QProcess gdb;
    // gdb attaches in batch mode and prints the backtrace of every thread, at most 12 frames each,
    // to help diagnose a hang.
    gdb.start(QStringLiteral("gdb"), {QStringLiteral("-p"), QString::number(process_.processId()), QStringLiteral("-batch"),
                                      QStringLiteral("-ex"), QStringLiteral("thread apply all bt 12")});
    gdb.waitForFinished(30000);
    std::fprintf(stderr, "noisebed still runs; windows named noisebed: [%s]\n%s\n", qPrintable(windows.simplified()),
                 gdb.readAllStandardOutput().constData());
    return false;
}

int NoisebedProcess::exitCode() const
{
    // A crash gives -1, so it cannot be mistaken for a clean exit with code 0.
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
}

} // namespace e2e
