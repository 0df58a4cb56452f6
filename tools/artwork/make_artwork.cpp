// SPDX-License-Identifier: MIT
// Draws noisebed's artwork: one hardware look throughout, a dark brushed metal
// panel, raised metal keys with a soft bevel, lamps behind a chrome bezel that
// glow when lit, a machined slider knob in a sunken groove, and the icon made of
// the same parts. Everything is drawn at twice its size in points (the screens
// show bitmaps at device pixel ratio 2). The output is deterministic: the metal
// grain comes from a fixed-seed generator, never from the clock.
//
//   noisebed_make_artwork RESOURCES_DIR
// writes the PNG files into RESOURCES_DIR and the icon into RESOURCES_DIR/desktop.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// A small deterministic generator (xorshift32) for the brushed grain.
class Grain {
public:
    explicit Grain(uint32_t seed) : state_(seed ? seed : 1u) {}
    double next() // 0..1
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return (state_ & 0xffffff) / double(0xffffff);
    }

private:
    uint32_t state_;
};

QImage canvas(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

int clamp255(double v)
{
    return v < 0 ? 0 : v > 255 ? 255 : int(std::lround(v));
}

// Horizontal brushed metal of the given base grey into an image of w x h.
QImage brushed(int w, int h, int base, uint32_t seed)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    Grain g(seed);
    std::vector<double> streak(static_cast<size_t>(h));
    for (int y = 0; y < h; ++y)
        streak[size_t(y)] = (g.next() - 0.5) * 10.0;
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        double run = 0.0;
        for (int x = 0; x < w; ++x) {
            // noise smoothed along the row gives the long fibres of brushed metal
            run = run * 0.92 + (g.next() - 0.5) * 0.08 * 40.0;
            const double v = base + streak[size_t(y)] + run;
            const int c = clamp255(v);
            line[x] = qRgb(c, c, clamp255(v + 2));
        }
    }
    return img;
}

void screw(QPainter& p, QPointF c, double r)
{
    QRadialGradient head(c - QPointF(r * 0.3, r * 0.3), r * 1.4);
    head.setColorAt(0, QColor(170, 170, 174));
    head.setColorAt(1, QColor(60, 60, 64));
    p.setPen(QPen(QColor(15, 15, 16), 1.5));
    p.setBrush(head);
    p.drawEllipse(c, r, r);
    p.setPen(QPen(QColor(30, 30, 32), r * 0.28, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c + QPointF(-r * 0.6, r * 0.25), c + QPointF(r * 0.6, -r * 0.25));
}

QImage panel()
{
    const int w = 720, h = 1280;
    QImage img = brushed(w, h, 44, 0x5eed0001u);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // light from above: a soft vertical sheen and darker edges
    QLinearGradient sheen(0, 0, 0, h);
    sheen.setColorAt(0.0, QColor(255, 255, 255, 26));
    sheen.setColorAt(0.45, QColor(255, 255, 255, 0));
    sheen.setColorAt(1.0, QColor(0, 0, 0, 70));
    p.fillRect(img.rect(), sheen);
    QRadialGradient vignette(QPointF(w / 2.0, h / 2.0), h * 0.75);
    vignette.setColorAt(0.6, QColor(0, 0, 0, 0));
    vignette.setColorAt(1.0, QColor(0, 0, 0, 110));
    p.fillRect(img.rect(), vignette);
    // an engraved frame: a dark groove with a light lower edge
    const QRectF frame(24, 24, w - 48, h - 48);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 255, 255, 28), 2));
    p.drawRoundedRect(frame.translated(0, 2), 18, 18);
    p.setPen(QPen(QColor(0, 0, 0, 150), 2));
    p.drawRoundedRect(frame, 18, 18);
    // a groove under the title and one above the navigation keys
    for (int y : {236, 1064}) {
        p.setPen(QPen(QColor(0, 0, 0, 140), 2));
        p.drawLine(60, y, w - 60, y);
        p.setPen(QPen(QColor(255, 255, 255, 30), 2));
        p.drawLine(60, y + 2, w - 60, y + 2);
    }
    for (QPointF c : {QPointF(52, 52), QPointF(w - 52, 52), QPointF(52, h - 52), QPointF(w - 52, h - 52)})
        screw(p, c, 12);
    return img;
}

// A raised metal key; pressed keys sit lower and darker.
QImage key(int w, int h, bool pressed, uint32_t seed)
{
    QImage img = canvas(w, h);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const double radius = h * 0.16;
    const QRectF outer(2, 2, w - 4, h - 4);
    // the well the key sits in
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(8, 8, 9, 230));
    p.drawRoundedRect(outer, radius + 2, radius + 2);
    const QRectF face = outer.adjusted(4, pressed ? 6 : 3, -4, pressed ? -3 : -7);
    QPainterPath shape;
    shape.addRoundedRect(face, radius, radius);
    // the key's side, visible below its face when raised
    if (!pressed) {
        p.setBrush(QColor(24, 24, 26));
        p.drawRoundedRect(face.translated(0, 4), radius, radius);
    }
    // brushed face
    const QImage metal = brushed(w, h, pressed ? 58 : 74, seed);
    p.save();
    p.setClipPath(shape);
    p.drawImage(0, 0, metal);
    QLinearGradient light(0, face.top(), 0, face.bottom());
    light.setColorAt(0.0, QColor(255, 255, 255, pressed ? 20 : 55));
    light.setColorAt(0.5, QColor(255, 255, 255, 0));
    light.setColorAt(1.0, QColor(0, 0, 0, pressed ? 90 : 60));
    p.fillRect(face, light);
    p.restore();
    // bevel: bright top edge, dark bottom edge
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 255, 255, pressed ? 30 : 70), 2));
    p.drawRoundedRect(face.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    p.setPen(QPen(QColor(0, 0, 0, 200), 2));
    p.drawRoundedRect(face, radius, radius);
    return img;
}

QImage lamp(bool on)
{
    const int s = 64;
    QImage img = canvas(s, s);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(s / 2.0, s / 2.0);
    if (on) { // the glow spills over the bezel
        QRadialGradient glow(c, s / 2.0);
        glow.setColorAt(0.35, QColor(255, 60, 30, 150));
        glow.setColorAt(1.0, QColor(255, 40, 20, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(c, s / 2.0, s / 2.0);
    }
    // chrome bezel
    QLinearGradient chrome(0, 8, 0, s - 8);
    chrome.setColorAt(0, QColor(210, 210, 214));
    chrome.setColorAt(0.5, QColor(90, 90, 94));
    chrome.setColorAt(1, QColor(190, 190, 196));
    p.setPen(QPen(QColor(10, 10, 10), 1.5));
    p.setBrush(chrome);
    p.drawEllipse(c, 18, 18);
    // lens
    QRadialGradient lens(c - QPointF(3, 4), 15);
    if (on) {
        lens.setColorAt(0.0, QColor(255, 236, 200));
        lens.setColorAt(0.35, QColor(255, 90, 50));
        lens.setColorAt(1.0, QColor(170, 20, 10));
    } else {
        lens.setColorAt(0.0, QColor(120, 40, 34));
        lens.setColorAt(0.6, QColor(70, 14, 10));
        lens.setColorAt(1.0, QColor(35, 6, 5));
    }
    p.setPen(QPen(QColor(0, 0, 0, 200), 1.5));
    p.setBrush(lens);
    p.drawEllipse(c, 13, 13);
    // specular highlight
    QRadialGradient shine(c - QPointF(4, 5), 6);
    shine.setColorAt(0, QColor(255, 255, 255, on ? 200 : 90));
    shine.setColorAt(1, QColor(255, 255, 255, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(shine);
    p.drawEllipse(c - QPointF(4, 5), 6, 6);
    return img;
}

QImage thumb()
{
    const int s = 60;
    QImage img = canvas(s, s);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(s / 2.0, s / 2.0);
    QRadialGradient shadow(c + QPointF(0, 3), 28);
    shadow.setColorAt(0.7, QColor(0, 0, 0, 140));
    shadow.setColorAt(1.0, QColor(0, 0, 0, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(shadow);
    p.drawEllipse(c + QPointF(0, 3), 28, 28);
    // machined knob: conical sheen of turned metal
    QConicalGradient turned(c, 90);
    turned.setColorAt(0.0, QColor(230, 230, 234));
    turned.setColorAt(0.25, QColor(120, 120, 126));
    turned.setColorAt(0.5, QColor(220, 220, 226));
    turned.setColorAt(0.75, QColor(110, 110, 116));
    turned.setColorAt(1.0, QColor(230, 230, 234));
    p.setPen(QPen(QColor(20, 20, 22), 2));
    p.setBrush(turned);
    p.drawEllipse(c, 23, 23);
    QRadialGradient dimple(c + QPointF(0, 1.5), 9);
    dimple.setColorAt(0, QColor(70, 70, 74));
    dimple.setColorAt(1, QColor(150, 150, 156));
    p.setPen(QPen(QColor(40, 40, 44), 1));
    p.setBrush(dimple);
    p.drawEllipse(c, 8, 8);
    return img;
}

// The groove: a slot milled straight across, even along x from end to end, so
// that whatever part of it the slider repeats to fill its width joins without a seam.
QImage track()
{
    const int w = 60, h = 18;
    QImage img = canvas(w, h);
    QPainter p(&img);
    const QRectF groove(0, 3, w, 12);
    QLinearGradient inset(0, groove.top(), 0, groove.bottom());
    inset.setColorAt(0, QColor(4, 4, 5));
    inset.setColorAt(0.6, QColor(22, 22, 24));
    inset.setColorAt(1, QColor(40, 40, 44));
    p.fillRect(groove, inset);
    p.fillRect(QRectF(0, groove.top(), w, 1), QColor(0, 0, 0, 220));
    p.fillRect(QRectF(0, groove.bottom(), w, 1.5), QColor(255, 255, 255, 45));
    return img;
}

QImage icon()
{
    const int s = 256;
    QImage img = canvas(s, s);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath body;
    body.addRoundedRect(QRectF(12, 12, s - 24, s - 24), 44, 44);
    p.save();
    p.setClipPath(body);
    p.drawImage(0, 0, brushed(s, s, 52, 0x1c0e0001u));
    QLinearGradient sheen(0, 0, 0, s);
    sheen.setColorAt(0, QColor(255, 255, 255, 40));
    sheen.setColorAt(1, QColor(0, 0, 0, 90));
    p.fillRect(img.rect(), sheen);
    p.restore();
    p.setPen(QPen(QColor(0, 0, 0, 200), 3));
    p.setBrush(Qt::NoBrush);
    p.drawPath(body);
    // a trace of noise across the face
    Grain g(0x0badf00du);
    QPainterPath wave;
    wave.moveTo(40, 170);
    for (int x = 40; x <= 216; x += 4)
        wave.lineTo(x, 170 + (g.next() - 0.5) * 44.0 * std::sin((x - 40) / 176.0 * 3.14159));
    p.setPen(QPen(QColor(230, 230, 230), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(wave.translated(2, 2) /*shadow first*/);
    p.setPen(QPen(QColor(0, 0, 0, 170), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(wave.translated(1.5, 1.5));
    p.setPen(QPen(QColor(232, 232, 232), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(wave);
    // the lit lamp
    const QImage lit = lamp(true).scaled(120, 120, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    p.drawImage(QPointF(68, 30), lit);
    return img;
}

bool save(const QImage& img, const QString& path)
{
    if (!img.save(path, "PNG")) {
        std::fprintf(stderr, "noisebed_make_artwork: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s (%dx%d)\n", qPrintable(path), img.width(), img.height());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: noisebed_make_artwork RESOURCES_DIR\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.exists() || !QDir().mkpath(out.filePath("desktop"))) {
        std::fprintf(stderr, "noisebed_make_artwork: %s is not a folder\n", argv[1]);
        return 1;
    }
    bool ok = true;
    ok &= save(panel(), out.filePath("panel.png"));
    ok &= save(key(492, 120, false, 0x6b657901u), out.filePath("button.png"));
    ok &= save(key(492, 120, true, 0x6b657901u), out.filePath("button_pressed.png"));
    ok &= save(key(280, 88, false, 0x6b657902u), out.filePath("button_small.png"));
    ok &= save(key(280, 88, true, 0x6b657902u), out.filePath("button_small_pressed.png"));
    ok &= save(lamp(true), out.filePath("led_on.png"));
    ok &= save(lamp(false), out.filePath("led_off.png"));
    ok &= save(thumb(), out.filePath("sliderthumb.png"));
    ok &= save(track(), out.filePath("slider_track.png"));
    ok &= save(icon(), out.filePath("desktop/noisebed.png"));
    return ok ? 0 : 1;
}
