// SPDX-License-Identifier: MIT
// Clean ends: a signal or the close button only leaves a note, and the
// frame loop ends the process as asked between two frames. Every case ends
// (or changes the signal handling of) its process, so each runs in one of
// its own; the handlers are the real ones, which are harmless headless (the
// library's close-button hook has no window to attach to, and Xlib's error
// handler is only stored).
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <iterator>
#include <sys/wait.h>

#include "app/exit_requests.h"
#include "app/frame_loop.h"
#include "support/headless.h"

namespace {

// A screen that never ends by itself (within reason), raising a signal in
// the middle of one of its frames when asked to.
struct SmallScreen {
    static int frames;
    static int raise_in_frame;   // 0: none
    static int raised;
    static void enter() { frames = 0; }
    static bool is_finished()
    {
        if (frames > 0 && getpixel(screen, 0, 0) == makecol(frames, 0, 0))
            std::fprintf(stderr, "showed frame %d\n", frames);
        return frames >= 1000;
    }
    static void update() {}
    static void draw()
    {
        ++frames;
        rectfill(back_buffer, 0, 0, 9, 9, makecol(frames, 0, 0));
        if (frames == raise_in_frame) {
            raise(raised);
            std::fprintf(stderr, "went on after the signal\n");
        }
        std::fprintf(stderr, "drew frame %d\n", frames);
    }
};
int SmallScreen::frames = 0;
int SmallScreen::raise_in_frame = 0;
int SmallScreen::raised = 0;

// The end a request asks for: status 0 for the close button, else death by
// the signal itself, so the shell and the desktop see the usual status.
std::function<bool(int)> ends_as(int request)
{
    return [request](int status) {
        if (request == CLOSE_BUTTON)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        return WIFSIGNALED(status) && WTERMSIG(status) == request;
    };
}

class ExitRequests : public testing::Test {
protected:
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        SmallScreen::raise_in_frame = 0;
    }
};

struct RequestCase {
    const char *name;
    int request;
};

void PrintTo(const RequestCase &c, std::ostream *os)
{
    *os << c.name;
}

// The close button first, then the signals.
const RequestCase request_cases[] = {
    {"CloseButton", CLOSE_BUTTON},
    {"Terminate", SIGTERM},
    {"Interrupt", SIGINT},
    {"HangUp", SIGHUP},
};

class NotedRequest : public ExitRequests, public testing::WithParamInterface<RequestCase> {};

// A request noted before the loop starts ends it before the first frame.
TEST_P(NotedRequest, EndsTheLoopAsAsked)
{
    const int request = GetParam().request;
    EXPECT_EXIT(
        {
            exit_request.store(request);
            run_screen<SmallScreen>();
            std::fprintf(stderr, "the loop returned\n");
        },
        ends_as(request), "^$");
}

INSTANTIATE_TEST_SUITE_P(Table, NotedRequest, testing::ValuesIn(request_cases),
                         [](const testing::TestParamInfo<RequestCase> &info) { return info.param.name; });

int last_words_status;

int say_last_words()
{
    std::fprintf(stderr, "last words\n");
    return last_words_status;
}

// The last words are said before any end; the close button ends with the
// status they give, a signal by the signal whatever they give.
TEST_P(NotedRequest, LastWordsComeBeforeTheEnd)
{
    const int request = GetParam().request;
    for (const int status : {0, 1}) {
        SCOPED_TRACE(status);
        const std::function<bool(int)> ends = request == CLOSE_BUTTON ? testing::ExitedWithCode(status)
                                                                       : ends_as(request);
        EXPECT_EXIT(
            {
                last_words_status = status;
                set_last_words(say_last_words);
                exit_request.store(request);
                run_screen<SmallScreen>();
            },
            ends, "^last words\n$");
    }
}

class RaisedSignal : public ExitRequests, public testing::WithParamInterface<RequestCase> {};

// A real signal in the middle of a frame: the frame is finished and shown,
// and the process ends at the loop's next check, before another frame.
TEST_P(RaisedSignal, EndsAtTheNextCheck)
{
    const int request = GetParam().request;
    EXPECT_EXIT(
        {
            install_exit_handlers();
            SmallScreen::raise_in_frame = 2;
            SmallScreen::raised = request;
            run_screen<SmallScreen>();
            std::fprintf(stderr, "the loop returned\n");
        },
        ends_as(request), 
                      "^drew frame 1\nshowed frame 1\nwent on after the signal\ndrew frame 2\nshowed frame 2\n$");
}

INSTANTIATE_TEST_SUITE_P(Table, RaisedSignal, testing::ValuesIn(request_cases + 1, std::end(request_cases)),
                         [](const testing::TestParamInfo<RequestCase> &info) { return info.param.name; });

TEST_F(ExitRequests, SignalIsOnlyNotedUntilTheLoopActs)
{
    EXPECT_EXIT(
        {
            install_exit_handlers();
            raise(SIGTERM);
            std::fprintf(stderr, "noted %d\n", exit_request.load());
            honour_exit_requests();   // the loop's check
            std::fprintf(stderr, "still here\n");
        },
        ends_as(SIGTERM), "^noted 15\n$");
}

TEST_F(ExitRequests, FirstSignalWins)
{
    EXPECT_EXIT(
        {
            install_exit_handlers();
            raise(SIGHUP);
            raise(SIGTERM);
            raise(SIGINT);
            std::fprintf(stderr, "noted %d\n", exit_request.load());
            run_screen<SmallScreen>();
        },
        ends_as(SIGHUP), "^noted 1\n$");
}

TEST_F(ExitRequests, CloseButtonBeforeASignalWins)
{
    EXPECT_EXIT(
        {
            install_exit_handlers();
            exit_request.store(CLOSE_BUTTON);
            raise(SIGTERM);
            run_screen<SmallScreen>();
        },
        ends_as(CLOSE_BUTTON), "^$");
}

// Start-up holds the signals while the library starts its threads; one
// that came meanwhile is noted as soon as they are let through.
TEST_F(ExitRequests, HeldSignalIsNotedOnRelease)
{
    EXPECT_EXIT(
        {
            hold_exit_signals();
            install_exit_handlers();
            raise(SIGINT);
            std::fprintf(stderr, "held %d\n", exit_request.load());
            release_exit_signals();
            std::fprintf(stderr, "released %d\n", exit_request.load());
            run_screen<SmallScreen>();
        },
        ends_as(SIGINT), "^held 0\nreleased 2\n$");
}

// A failed start puts the default actions back: a signal ends at once.
TEST_F(ExitRequests, DefaultActionsRestored)
{
    EXPECT_EXIT(
        {
            install_exit_handlers();
            restore_default_signals();
            raise(SIGTERM);
            std::fprintf(stderr, "went on\n");
        },
        ends_as(SIGTERM), "^$");
}

}  // namespace
