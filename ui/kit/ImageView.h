// SPDX-License-Identifier: MIT
#pragma once
// A picture on a screen (a lamp, a panel): shows one named image at its point
// size, centred, or stretched to the view when the layout asks for it. The name
// is kept so that tests and the layout can read which image is showing.
#include <QPixmap>
#include <QWidget>

namespace ui {

class ImageView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString imageName READ imageName WRITE setImageName)
    Q_PROPERTY(bool scalesToFill READ scalesToFill WRITE setScalesToFill)
public:
    explicit ImageView(QWidget* parent = nullptr);

    // Loads the named resource image ("led_on.png") and shows it.
    void setImageName(const QString& name);
    QString imageName() const { return name_; }
    const QPixmap& image() const { return pixmap_; }

    void setScalesToFill(bool fill);
    bool scalesToFill() const { return fill_; }

    QSize sizeHint() const override;

signals:
    // After setImageName(): a lamp's key reads its state from it.
    void imageNameChanged(const QString& name);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString name_;
    QPixmap pixmap_;
    bool fill_ = false;
};

} // namespace ui
