// SPDX-License-Identifier: MIT
#pragma once
// ColorScheme: the colours of the screens that follow the desktop's light or
// dark preference (the records browser, the about screen, the night view),
// so a screen opened in a dark bedroom does not light it up. The main screen
// has its own fixed look and does not use it.
//
// There is one scheme for the process (shared()), on the main thread. What
// decides it is the desktop's preference as the caller reports it
// (setPreference: the app reads the desktop's settings and passes the answer
// on): dark when the desktop prefers dark or says it has no preference, light
// when it prefers light. Until the desktop has answered, or when nobody can
// answer, the application's palette decides: a dark window colour gives the
// dark scheme. A screen reads colors() when it paints and repaints on
// changed().
//
// Every pair of text and the surface it is drawn on reaches a contrast of at
// least 4.5:1 (WCAG 2) in both schemes; contrastRatio() is that measure.
#include <QColor>
#include <QObject>

class QPalette;
class QWidget;

namespace ui {

// One scheme's colours. Text colours are for text and thin marks drawn on the surfaces named beside them.
struct SchemeColors {
    QColor background;    // behind everything on the screen
    QColor surface;       // list rows, panels: the surface text is drawn on
    QColor pressed;       // a row while it is pressed
    QColor text;          // the main text, on background, surface or pressed
    QColor secondaryText; // lengths, captions, axis labels, on background, surface or pressed
    QColor separator;     // hairlines between rows and around panels (not text)
    QColor accent;        // the checkmark, marks that can be acted on, links
    QColor level;         // level strips and the level line of a night
    QColor floor;         // the noise floor under a night's level line
    QColor destructive;   // a Delete control
    QColor onDestructive; // the text on a Delete control
};

class ColorScheme : public QObject {
    Q_OBJECT
public:
    enum class Scheme { Dark, Light };
    // The desktop's answer: the values of org.freedesktop.appearance color-scheme, or Unknown (no answer yet,
    // or nobody to ask).
    enum class Preference { Unknown = -1, NoPreference = 0, PreferDark = 1, PreferLight = 2 };

    // The process's one scheme; made on first use, on the main thread.
    static ColorScheme* shared();

    Scheme scheme() const { return scheme_; }
    bool isDark() const { return scheme_ == Scheme::Dark; }
    const SchemeColors& colors() const { return colorsOf(scheme_); }
    static const SchemeColors& colorsOf(Scheme scheme);

    Preference preference() const { return preference_; }
    // What the desktop said; changed() follows when the scheme it gives differs.
    void setPreference(Preference preference);
    // The value as the desktop sent it; anything outside 0..2 counts as no answer.
    static Preference preferenceFromValue(int value);

    // The scheme a preference gives, with the palette deciding when there is no answer.
    static Scheme schemeFor(Preference preference, const QPalette& palette);

    // Background and text of a widget's palette, for the parts of a screen drawn by the toolkit.
    void applyTo(QWidget* widget) const;

    // The WCAG 2 contrast ratio of two opaque colours, from 1 (same luminance) to 21 (black and white).
    static double contrastRatio(const QColor& a, const QColor& b);
    static double relativeLuminance(const QColor& c);

signals:
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ColorScheme();
    void update();

    Preference preference_ = Preference::Unknown;
    Scheme scheme_ = Scheme::Dark;
};

} // namespace ui
