// SPDX-License-Identifier: MIT
#pragma once
// A main screen on the real media manager over the fake platform, with the real
// layouts and images of the build tree's resources folder.
#include "FakePlatform.h"
#include "media/HXMM.h"
#include "platform/ScopedServices.h"
#include "ui/HXViewController.h"
#include "ui/kit/ViewController.h"
#include "ui/kit/Window.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>

namespace uitest {

// Named resources from the folder NOISEBED_RESOURCES names; the samples list from the fake.
class ShareResources : public platform::Resources {
public:
    explicit ShareResources(fakes::FakeResources* samples) : samples_(samples) {}
    std::vector<std::string> pathsForResourcesOfType(const std::string& type, const std::string& dir) override
    {
        return samples_->pathsForResourcesOfType(type, dir);
    }
    std::string pathForResource(const std::string& name) override
    {
        const char* root = std::getenv("NOISEBED_RESOURCES");
        const std::string path = std::string(root ? root : "") + "/" + name;
        return QFileInfo::exists(QString::fromStdString(path)) ? path : std::string();
    }

private:
    fakes::FakeResources* samples_;
};

// Runs the deletions screens ask for when they close.
inline void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class ScreenTest : public ::testing::Test {
protected:
    ScreenTest() : share(&fake.resources)
    {
        fake.resources.samples = {"/samples/a.wav", "/samples/b.wav"};
        platform::Services s = platform::services();
        s.resources = &share;
        scope_.emplace(s);
        HXRandMusicPlayer::resetSamplesPathsForTests();
        HXMM::resetShared();
        ui::ViewController::setAnimationsEnabled(false);
    }
    ~ScreenTest() override
    {
        screen.reset();
        flushDeletes();
        HXMM::resetShared();
        HXRandMusicPlayer::resetSamplesPathsForTests();
    }

    // The main screen as the application delegate makes it, shown in a window.
    HXViewController* load()
    {
        HXMM::get();
        screen = std::make_unique<HXViewController>(QStringLiteral("HXViewController"));
        window.setRootViewController(screen.get());
        window.show();
        return screen.get();
    }

    HXMM* mm() { return HXMM::get(); }
    // The take in progress ends the way a real recorder ends it: the end report comes after stop.
    void finishTake()
    {
        if (fakes::FakeAudioRecorder* r = fake.recorders.last(); r && r->finishPending)
            r->deliverFinish(true);
    }

    fakes::FakePlatform fake;
    fakes::ScriptedRandom random;
    ShareResources share;
    std::optional<platform::ScopedServices> scope_;
    ui::Window window;
    std::unique_ptr<HXViewController> screen;
};

} // namespace uitest
