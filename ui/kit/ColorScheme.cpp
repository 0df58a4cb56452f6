// SPDX-License-Identifier: MIT
#include "ui/kit/ColorScheme.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

// Dark: dim greys, never pure white, so a screen lit at night stays low.
const SchemeColors kDark{
    QColor(0x11, 0x11, 0x13), // background
    QColor(0x1c, 0x1c, 0x1e), // surface
    QColor(0x30, 0x30, 0x33), // pressed
    QColor(0xe6, 0xe6, 0xea), // text
    QColor(0xa0, 0xa0, 0xa8), // secondaryText
    QColor(0x3a, 0x3a, 0x3c), // separator
    QColor(0x4a, 0xa3, 0xff), // accent
    QColor(0x8e, 0xae, 0xd4), // level
    QColor(0x5a, 0x5a, 0x66), // floor
    QColor(0xc4, 0x1e, 0x17), // destructive
    QColor(0xff, 0xff, 0xff), // onDestructive
};

const SchemeColors kLight{
    QColor(0xf2, 0xf2, 0xf7), // background
    QColor(0xff, 0xff, 0xff), // surface
    QColor(0xe3, 0xe3, 0xe8), // pressed
    QColor(0x11, 0x11, 0x13), // text
    QColor(0x5a, 0x5a, 0x60), // secondaryText
    QColor(0xc8, 0xc7, 0xcc), // separator
    QColor(0x00, 0x60, 0xcc), // accent
    QColor(0x4a, 0x6f, 0x99), // level
    QColor(0xb4, 0xb4, 0xbe), // floor
    QColor(0xc4, 0x1e, 0x17), // destructive
    QColor(0xff, 0xff, 0xff), // onDestructive
};

double linear(double channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

} // namespace

ColorScheme::ColorScheme()
{
    // The palette decides until the desktop answers, and again whenever it changes meanwhile.
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
    update();
}

ColorScheme* ColorScheme::shared()
{
    // Lives as long as the process; a static object would outlive the application object it watches.
    static ColorScheme* scheme = new ColorScheme;
    return scheme;
}

const SchemeColors& ColorScheme::colorsOf(Scheme scheme)
{
    return scheme == Scheme::Dark ? kDark : kLight;
}

ColorScheme::Preference ColorScheme::preferenceFromValue(int value)
{
    switch (value) {
    case 0:
        return Preference::NoPreference;
    case 1:
        return Preference::PreferDark;
    case 2:
        return Preference::PreferLight;
    default:
        return Preference::Unknown;
    }
}

ColorScheme::Scheme ColorScheme::schemeFor(Preference preference, const QPalette& palette)
{
    switch (preference) {
    case Preference::PreferLight:
        return Scheme::Light;
    case Preference::PreferDark:
    case Preference::NoPreference:
        return Scheme::Dark;
    case Preference::Unknown:
        break;
    }
    return palette.color(QPalette::Window).lightnessF() < 0.5 ? Scheme::Dark : Scheme::Light;
}

void ColorScheme::setPreference(Preference preference)
{
    preference_ = preference;
    update();
}

void ColorScheme::update()
{
    // Only a graphical application has a palette; without one, the answer alone decides (dark when unknown).
    const bool gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
    const Scheme now = schemeFor(preference_, gui ? QGuiApplication::palette() : QPalette(Qt::black));
    if (now == scheme_)
        return;
    scheme_ = now;
    emit changed();
}

bool ColorScheme::eventFilter(QObject* watched, QEvent* event)
{
    // Sees every event of the application: the type is the first and cheapest test.
    if (event->type() == QEvent::ApplicationPaletteChange && watched == QCoreApplication::instance() &&
        preference_ == Preference::Unknown)
        update();
    return QObject::eventFilter(watched, event);
}

void ColorScheme::applyTo(QWidget* widget) const
{
    if (!widget)
        return;
    const SchemeColors& c = colors();
    QPalette pal = widget->palette();
    pal.setColor(QPalette::Window, c.background);
    pal.setColor(QPalette::Base, c.surface);
    pal.setColor(QPalette::WindowText, c.text);
    pal.setColor(QPalette::Text, c.text);
    pal.setColor(QPalette::PlaceholderText, c.secondaryText);
    pal.setColor(QPalette::Highlight, c.accent);
    widget->setPalette(pal);
}

double ColorScheme::relativeLuminance(const QColor& c)
{
    const QColor rgb = c.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

double ColorScheme::contrastRatio(const QColor& a, const QColor& b)
{
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace ui
