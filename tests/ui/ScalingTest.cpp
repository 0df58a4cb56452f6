// SPDX-License-Identifier: MIT
// A window that scales: the screens keep their aspect inside any window size,
// every control and font follows the scale, the artwork is drawn at the
// screen's pixel ratio, and the window opens at a size that fits.
#include "ScreenFixture.h"

#include "ui/kit/Images.h"
#include "ui/kit/ScreenScaler.h"

#include <QPainter>

namespace uitest {
namespace {

class ScalingTest : public ScreenTest {};

TEST_F(ScalingTest, ContentKeepsItsAspectAndEveryControlScales)
{
    load();
    HXOldButton* start = screen->buttonStartStop();
    const QRect designStart = start->geometry();
    const double designFont = start->font().pointSizeF();
    struct Case {
        QSize window;
        QRect content;
        double scale;
    };
    const Case cases[] = {
        {{720, 1280}, {0, 0, 720, 1280}, 2.0},
        {{540, 960}, {0, 0, 540, 960}, 1.5},
        {{360, 800}, {0, 80, 360, 640}, 1.0},   // taller: black above and below
        {{600, 640}, {120, 0, 360, 640}, 1.0},  // wider: black at the sides
        {{180, 320}, {0, 0, 180, 320}, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        window.resize(c.window);
        EXPECT_EQ(screen->view()->geometry(), c.content);
        EXPECT_DOUBLE_EQ(ui::designScale(start), c.scale);
        EXPECT_EQ(start->geometry(), QRect(QPointF(designStart.topLeft() * c.scale).toPoint(),
                                           QSizeF(designStart.size() * c.scale).toSize()));
        EXPECT_DOUBLE_EQ(start->font().pointSizeF(), designFont * c.scale);
    }
    // A screen presented meanwhile scales the same way.
    window.resize(720, 1280);
    screen->buttonRecordsClicked(nullptr);
    ASSERT_NE(screen->presentedViewController(), nullptr);
    QWidget* records = screen->presentedViewController()->view();
    EXPECT_EQ(records->geometry(), QRect(0, 0, 720, 1280));
    auto* table = records->findChild<ui::TableView*>("recordsTable");
    EXPECT_EQ(table->geometry(), QRect(0, 104, 720, 1176));
    window.resize(360, 640);
    EXPECT_EQ(table->geometry(), QRect(0, 52, 360, 588));
}

TEST_F(ScalingTest, TheWindowOpensAtASizeThatFits)
{
    struct Case {
        QSize available;
        QSize expected;
    };
    const Case cases[] = {
        {{1920, 1080}, {360, 640}},
        {{1280, 1024}, {360, 640}},
        {{640, 512}, {252, 448}},    // 1280x1024 at a scale factor of 2: the bottom row stays reachable
        {{1024, 600}, {301, 536}},
    };
    for (const Case& c : cases) {
        const QSize got = ui::Window::fittedSize(QSize(360, 640), c.available);
        EXPECT_EQ(got, c.expected) << c.available.width() << "x" << c.available.height();
        EXPECT_LE(got.height(), c.available.height());
    }
}

// Drawn on a device of ratio dpr, the artwork fills exactly the device pixels it covers, resampled once from
// the bitmap (at 2x the artwork's own pixels come out unchanged), wherever the window's scale puts it.
TEST_F(ScalingTest, ArtworkIsDrawnAtTheDevicePixelRatio)
{
    load();
    const QPixmap art = screen->imageLed()->image();
    ASSERT_FALSE(art.isNull());
    ASSERT_EQ(art.devicePixelRatio(), 2.0);
    struct Case {
        double dpr;
        double scale;
    };
    for (const Case c : {Case{1.0, 1.0}, Case{1.5, 1.0}, Case{2.0, 1.0}, Case{1.0, 2.0}, Case{2.0, 1.5}}) {
        SCOPED_TRACE(std::to_string(c.dpr) + " at " + std::to_string(c.scale));
        const QSizeF points = art.deviceIndependentSize() * c.scale;
        QImage canvas((points * c.dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        canvas.setDevicePixelRatio(c.dpr);
        canvas.fill(Qt::transparent);
        {
            QPainter p(&canvas);
            ui::drawImage(p, QRectF(QPointF(0, 0), points), art);
        }
        const QImage expected = ui::scaledImage(art, c.scale, c.dpr).toImage();
        EXPECT_EQ(expected.size(), canvas.size());
        EXPECT_EQ(canvas.convertToFormat(QImage::Format_ARGB32), expected.convertToFormat(QImage::Format_ARGB32));
        if (c.dpr * c.scale == 2.0) {
            EXPECT_EQ(canvas.convertToFormat(QImage::Format_ARGB32), art.toImage().convertToFormat(QImage::Format_ARGB32));
        }
    }
}

} // namespace
} // namespace uitest
