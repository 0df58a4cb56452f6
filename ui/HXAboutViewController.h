// SPDX-License-Identifier: MIT
#pragma once
// The about screen: shown over the main screen (which has stopped all sound
// first), with a back button that closes it and four link buttons, each handing
// one fixed web address to the desktop to open outside the program. Escape
// closes it like the back button. Its ground and text follow the desktop's
// light or dark preference (ui::ColorScheme); the keys keep their metal look.
#include "ui/kit/ViewController.h"

class QLabel;

namespace ui {
class ImageView;
}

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

    ui::ImageView* panel() const { return panel_; }
    QLabel* labelTitle() const { return labelTitle_; }
    QLabel* labelText() const { return labelText_; }

protected:
    void loadOutlets(QWidget* root) override;
    void clearOutlets() override;
    QStringList requiredActions() const override;
    // The layout's hardware-style buttons.
    QWidget* createOwnWidget(const QString& className, QWidget* parent) override;

private:
    void applyColorScheme();

    // Not owned: the view owns its widgets.
    ui::ImageView* panel_ = nullptr;
    QLabel* labelTitle_ = nullptr;
    QLabel* labelText_ = nullptr;
};
