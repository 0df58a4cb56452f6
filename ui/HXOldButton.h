// SPDX-License-Identifier: MIT
#pragma once
// The hardware-style push button of the main screen (Start/Stop, Record,
// Playback): a light-grey title with a one-point dark drop shadow, one title for
// the normal and the disabled look, switched usable or not with one flag. Its
// shape, artwork and font come from the layout (the backgroundImage and
// pressedImage properties name the artwork); the class itself sets only the
// title colours and the title shadow.
//
// On a desktop it is also a keyboard key: Tab reaches it, Enter or Space
// presses it, and an amber ring round the key shows the focus. A screen reader
// hears its title as its name and, when a lamp is tied to it, the lamp's light
// as its state ("playing" / "stopped").
#include <QColor>
#include <QMap>
#include <QPixmap>
#include <QPointF>
#include <QPointer>
#include <QPushButton>

namespace ui {
class ImageView;
}

class HXOldButton : public QPushButton {
    Q_OBJECT
    Q_PROPERTY(QString backgroundImage READ backgroundImage WRITE setBackgroundImage)
    Q_PROPERTY(QString pressedImage READ pressedImage WRITE setPressedImage)
public:
    // Control states by number; the slider's thumb images use the same numbers.
    enum State { Normal = 0, Highlighted = 1, Disabled = 2 };

    explicit HXOldButton(QWidget* parent = nullptr);

    void awakeFromNibOrInit();
    void setNiceLook();
    void setInactiveLook();
    // Enabled exactly when active is true; titles and colours stay as they are.
    void setActive(bool active);
    // The same title for the normal and the disabled state.
    void setTitlesForDefStates(const QString& title);

    void setTitle(const QString& title, State state);
    void setTitleColor(const QColor& color, State state);
    // What a state shows: its own value, else the normal state's.
    QString titleForState(State state) const;
    QColor titleColorForState(State state) const;
    State currentState() const;
    QString currentTitle() const { return titleForState(currentState()); }

    void setTitleShadowColor(const QColor& color);
    QColor titleShadowColor() const { return shadowColor_; }
    void setTitleShadowOffset(const QPointF& offset);
    QPointF titleShadowOffset() const { return shadowOffset_; }

    QString backgroundImage() const { return backgroundName_; }
    void setBackgroundImage(const QString& name);
    QString pressedImage() const { return pressedName_; }
    void setPressedImage(const QString& name);

    QSize sizeHint() const override;

    // The lamp beside the key: while it shows "led_on.png" the key's state reads
    // litState, otherwise unlitState. Not owned.
    void setLamp(ui::ImageView* lamp, const QString& litState, const QString& unlitState);
    bool isLampLit() const;
    // What a screen reader hears as the key's state ("" without a lamp).
    QString stateText() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void syncText();
    void syncState();

    QMap<int, QString> titles_;
    QMap<int, QColor> titleColors_;
    QColor shadowColor_;
    QPointF shadowOffset_;
    QString backgroundName_, pressedName_;
    QPixmap background_, pressed_;
    QPointer<ui::ImageView> lamp_;
    QString litState_, unlitState_;
};
