// SPDX-License-Identifier: MIT
#pragma once
// The about screen: shown over the main screen (which has stopped all sound
// first), with a back button that closes it and four link buttons, each handing
// one fixed web address to the desktop to open outside the program. Escape
// closes it like the back button.
#include "ui/kit/ViewController.h"

#include <string>

// The four addresses the about screen opens; the only place they are written.
namespace HXAboutLinks {
inline constexpr const char* kBlog = "https://m.facebook.com/groups/noisebed";
inline constexpr const char* kSoundcloud = "http://soundcloud.com/noisebed";
inline constexpr const char* kYoutube = "http://www.youtube.com/@noisebed";
inline constexpr const char* kTwitter = "https://twitter.com/noisebedapp";
} // namespace HXAboutLinks

class HXAboutViewController : public ui::ViewController {
    Q_OBJECT
public:
    explicit HXAboutViewController(const QString& nibName);

    void openInBrowser(const std::string& address);
    void viewDidLoad() override;

public slots:
    void buttonBackClicked(QObject* sender);
    void blogButtonClicked(QObject* sender);
    void soundcloudButtonClicked(QObject* sender);
    void youtubeButtonClicked(QObject* sender);
    void twitterButtonClicked(QObject* sender);

protected:
    void loadOutlets(QWidget*) override {}
    QStringList requiredActions() const override;
    // The layout's hardware-style buttons.
    QWidget* createOwnWidget(const QString& className, QWidget* parent) override;
};
