// SPDX-License-Identifier: MIT
#include "ui/HXAboutViewController.h"

#include "platform/Services.h"
#include "platform/Url.h"
#include "ui/HXOldButton.h"
#include "ui/kit/ColorScheme.h"
#include "ui/kit/ImageView.h"

#include <QKeySequence>
#include <QLabel>
#include <QShortcut>

HXAboutViewController::HXAboutViewController(const QString& nibName) : ui::ViewController(nibName) {}

QWidget* HXAboutViewController::createOwnWidget(const QString& className, QWidget* parent)
{
    // Only the layout's HXOldButton class is built here; every other class name gets nullptr from
    // this method.
    return className == QLatin1String("HXOldButton") ? new HXOldButton(parent) : nullptr;
}

void HXAboutViewController::viewDidLoad()
{
    // Escape is Back, as on any dialog.
    auto* back = new QShortcut(QKeySequence(Qt::Key_Escape), view(), nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    // Escape goes through the same slot as the back button, so it also closes the screen with
    // animation. The shortcut's context makes it fire only while focus is inside this view.
    connect(back, &QShortcut::activated, this, [this] { buttonBackClicked(nullptr); });
    // The scheme is applied once for the current preference and again on every change; the
    // connection is bound to this controller, so it ends when the controller is destroyed.
    applyColorScheme();
    connect(ui::ColorScheme::shared(), &ui::ColorScheme::changed, this, [this] { applyColorScheme(); });
}

void HXAboutViewController::loadOutlets(QWidget* root)
{
    // applyColorScheme uses all three outlets without null checks, so the layout has to provide
    // them under these object names.
    panel_ = outlet<ui::ImageView>(root, "panel");
    labelTitle_ = outlet<QLabel>(root, "labelTitle");
    labelText_ = outlet<QLabel>(root, "labelText");
}

void HXAboutViewController::clearOutlets()
{
    // Cleared so that a scheme change arriving after the view is gone never reaches widgets the
    // view has deleted.
    panel_ = nullptr;
    labelTitle_ = nullptr;
    labelText_ = nullptr;
}

void HXAboutViewController::applyColorScheme()
{
    // The scheme signal can arrive while no view is loaded; the outlets are null then.
    if (!isViewLoaded())
        return;
    // Dark: the metal panel, the text light on it. Light: a plain light ground, the text dark; the keys keep
    // their metal either way, their titles being drawn on their own faces.
    const ui::SchemeColors& c = ui::ColorScheme::shared()->colors();
    const bool dark = ui::ColorScheme::shared()->isDark();
    // The metal panel appears only in dark mode; in light mode the filled background shows
    // instead.
    panel_->setVisible(dark);
    ui::ColorScheme::shared()->applyTo(view());
    view()->setAutoFillBackground(true);
    labelTitle_->setStyleSheet(
        QStringLiteral("color: %1; background: transparent; letter-spacing: 3px;").arg(c.text.name()));
    labelText_->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg((dark ? c.text : c.secondaryText).name()));
}

QStringList HXAboutViewController::requiredActions() const
{
    // These strings must match the slot names declared in the header by spelling; renaming a slot
    // means renaming it here as well.
    return {"buttonBackClicked", "blogButtonClicked", "soundcloudButtonClicked", "youtubeButtonClicked",
            "twitterButtonClicked"};
}

void HXAboutViewController::openInBrowser(const std::string& address)
{
    const platform::Url url = platform::Url::URLWithString(address);
    if (url.isEmpty())
        return; // an address that does not parse opens nothing
    platform::services().application->openURL(url.absoluteString());
}

void HXAboutViewController::buttonBackClicked(QObject*)
{
    // Animated, the same way Escape closes it.
    dismissViewControllerAnimated(true);
}

void HXAboutViewController::blogButtonClicked(QObject*)
{
    openInBrowser(HXAboutLinks::kBlog);
}

void HXAboutViewController::soundcloudButtonClicked(QObject*)
{
    openInBrowser(HXAboutLinks::kSoundcloud);
}

void HXAboutViewController::youtubeButtonClicked(QObject*)
{
    openInBrowser(HXAboutLinks::kYoutube);
}

void HXAboutViewController::twitterButtonClicked(QObject*)
{
    openInBrowser(HXAboutLinks::kTwitter);
}
