// SPDX-License-Identifier: MIT
#include "ui/HXAboutViewController.h"

#include "platform/Services.h"
#include "platform/Url.h"
#include "ui/HXOldButton.h"

#include <QKeySequence>
#include <QShortcut>

HXAboutViewController::HXAboutViewController(const QString& nibName) : ui::ViewController(nibName) {}

QWidget* HXAboutViewController::createOwnWidget(const QString& className, QWidget* parent)
{
    return className == QLatin1String("HXOldButton") ? new HXOldButton(parent) : nullptr;
}

void HXAboutViewController::viewDidLoad()
{
    // Escape is Back, as on any dialog.
    auto* back = new QShortcut(QKeySequence(Qt::Key_Escape), view(), nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(back, &QShortcut::activated, this, [this] { buttonBackClicked(nullptr); });
}

QStringList HXAboutViewController::requiredActions() const
{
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
