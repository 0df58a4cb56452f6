// SPDX-License-Identifier: MIT
#include "app/PlayStatusLine.h"

#include <algorithm>
#include <sys/ioctl.h>
#include <unistd.h>

namespace app {

namespace {

// Maps the media manager's noise type to words for the line; a type outside 0..3 still reads as
// plain "noise".
const char* colourName(int32_t type)
{
    switch (type) {
    case 0: return "silence";
    case 1: return "white noise";
    case 2: return "pink noise";
    case 3: return "brown noise";
    default: return "noise";
    }
}

} // namespace

// An output problem outranks everything, then a stop, and while playing a fade replaces the time
// left. For example, playing with type 2, the timer set and no fade gives "playing pink noise,
// sleep timer <left> left".
std::string PlayStatusLine::text(const State& s)
{
    if (!s.outputProblem.empty())
        return s.outputProblem;
    if (!s.playing)
        return "stopped"; // a start counts the sleep timer's whole length again
    std::string line = std::string("playing ") + colourName(s.noiseType);
    if (s.fading)
        line += ", fading out";
    else if (s.timerSet)
        line += ", sleep timer " + SleepTimer::formatDuration(s.left) + " left";
    return line;
}

// Whether out is a terminal is decided once here. The current state is taken before registering,
// and show draws the first line at once.
PlayStatusLine::PlayStatusLine(HXMM* mm, FILE* out)
    : mm_(mm)
    , out_(out)
    , terminal_(isatty(fileno(out)) != 0)
    , noiseType_(mm->noiseType())
{
    playing_ = mm_->isPlaying();
    mm_->addStateObserver(this);
    if (SleepTimer* timer = mm_->sleepTimer())
        timer->addListener(this);
    show();
}

// Leaves both sources before clear erases the line, so no later report redraws it.
PlayStatusLine::~PlayStatusLine()
{
    if (SleepTimer* timer = mm_->sleepTimer())
        timer->removeListener(this);
    mm_->removeStateObserver(this);
    clear();
}

void PlayStatusLine::clear()
{
    if (visible_) {
        // A carriage return, then an erase to the end of the line, leaves the cursor at column 0
        // for other output.
        std::fputs("\r\033[K", out_);
        std::fflush(out_);
    }
    visible_ = false;
    // Forgetting the shown text makes the next show draw even an unchanged line.
    shown_.clear();
}

void PlayStatusLine::say(const std::string& text)
{
    // Clearing first makes the message start at column 0 and end with a newline, so the status
    // line is drawn again below it.
    clear();
    std::fprintf(out_, "noisebed play: %s\n", text.c_str());
    std::fflush(out_);
    show();
}

void PlayStatusLine::playingNoisesStateChangedToPlaying(bool playing)
{
    playing_ = playing;
    show();
}

void PlayStatusLine::outputStatusChanged(const std::string& message)
{
    // A repeated report of the same message prints and redraws nothing; an empty message means the
    // output is back.
    if (message == problem_)
        return;
    // On a terminal the problem shows through text instead, so only elsewhere does each change get
    // a line of its own.
    if (!terminal_) {
        std::fprintf(out_, "noisebed play: %s\n", message.empty() ? "sound output back" : message.c_str());
        std::fflush(out_);
    }
    problem_ = message;
    show();
}

void PlayStatusLine::noiseTypeChanged(int32_t type)
{
    noiseType_ = type;
    show();
}

PlayStatusLine::State PlayStatusLine::state() const
{
    State s;
    s.playing = playing_;
    s.noiseType = noiseType_;
    s.outputProblem = problem_;
    // Without a sleep timer the timer fields keep their defaults: not set, not fading, 0 left.
    if (const SleepTimer* timer = mm_->sleepTimer()) {
        s.timerSet = timer->isSet();
        s.fading = timer->isFading();
        s.left = timer->remaining();
    }
    return s;
}

int PlayStatusLine::columns() const
{
    winsize size{};
    // When out is not a terminal or reports no width, 80 columns are assumed.
    if (::ioctl(fileno(out_), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

void PlayStatusLine::show()
{
    if (!terminal_)
        return;
    std::string line = text(state());
    // A line that wrapped could not be rewritten in place: it stops short of the last column.
    const size_t room = static_cast<size_t>(std::max(1, columns() - 1));
    if (line.size() > room)
        line.resize(room);
    // Skips the write when the same line is already on screen.
    if (visible_ && line == shown_)
        return;
    std::fprintf(out_, "\r%s\033[K", line.c_str());
    std::fflush(out_);
    visible_ = true;
    shown_ = line;
}

} // namespace app
