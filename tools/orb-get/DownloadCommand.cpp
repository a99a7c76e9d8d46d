/*
 * Runs one download or one GET through the download library from the command line. run chooses the
 * form from the argument layout. download hands onProgress and a stack TaskProgress to a library
 * task, then blocks on the condition variable until the callback reports a final state. Only after
 * that does it delete the task and map the state to an exit code and message.
 */
#include "DownloadCommand.h"

#include "core/ORBDownloadTasks.h"

#include <QStringList>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <unistd.h>

namespace {

// Filled on the library's thread, read by the waiting main thread.
struct TaskProgress
{
    std::mutex mutex;
    std::condition_variable changed;
    // Starting in a progress state keeps finished false until the library reports otherwise.
    int state = CV_StateWaiting;
    int percent = 0;
    bool finished = false;
    bool showProgress = false;
};

bool isProgressState(int state)
{
    return state == CV_StateWaiting || state == CV_StateConnecting || state == CV_StateReceiving;
}

// The library calls this on its own thread. The terminal output happens before the lock, and the
// shared fields are updated under the lock so the waiter sees them together.
void onProgress(CV_TaskHandle, int state, int percent, void *context)
{
    auto *progress = static_cast<TaskProgress *>(context);
    if (progress->showProgress && isProgressState(state)) {
        // The carriage return redraws one line, and %3d pads the number, e.g. 7 prints as "  7%".
        std::fprintf(stderr, "\r%3d%%", percent);
        std::fflush(stderr);
    }
    std::lock_guard<std::mutex> lock(progress->mutex);
    progress->state = state;
    progress->percent = percent;
    // Any state outside the three progress states is final, success or failure alike.
    progress->finished = !isProgressState(state);
    progress->changed.notify_all();
}

const char *failureText(int state)
{
    switch (state) {
    case CV_StateNetworkError: return "the connection failed or timed out";
    case CV_StateHttpError: return "the server answered with an error";
    case CV_StateFileError: return "the file could not be written";
    case CV_StateTooLarge: return "the file is larger than allowed";
    default: return "the download failed";
    }
}

} // namespace

int DownloadCommand::run(const QStringList &arguments)
{
    if (arguments.size() == 2 && arguments.at(0) == QLatin1String("--get"))
        return get(arguments.at(1));
    // The two three-argument forms accept "URL -o FILE" and "-o FILE URL"; any other layout prints
    // usage.
    if (arguments.size() == 3 && arguments.at(1) == QLatin1String("-o"))
        return download(arguments.at(0), arguments.at(2));
    if (arguments.size() == 3 && arguments.at(0) == QLatin1String("-o"))
        return download(arguments.at(2), arguments.at(1));
    return usage();
}

int DownloadCommand::download(const QString &url, const QString &path)
{
    TaskProgress progress;
    // Progress is drawn only on a terminal, so redirected stderr gets no carriage-return lines.
    progress.showProgress = isatty(STDERR_FILENO);
    if (!ORBDownloadTasks::instance().createTask(url, path, &onProgress, &progress)) {
        m_err << "orb-get: cannot start the download (no download library, or not an http/https address)\n";
        return 1;
    }
    // The library ends every task with a final state after its time-outs.
    std::unique_lock<std::mutex> lock(progress.mutex);
    // The predicate covers both spurious wake-ups and a final callback that fired before the wait
    // began.
    progress.changed.wait(lock, [&] { return progress.finished; });
    const int state = progress.state;
    lock.unlock();
    // The task is deleted before progress leaves scope, since the library was given its address as
    // context.
    ORBDownloadTasks::instance().deleteTask(url);
    if (progress.showProgress)
        std::fputc('\n', stderr);
    if (state == CV_StateComplete)
        return 0;
    m_err << "orb-get: " << failureText(state) << " (state " << state << ")\n";
    return 1;
}

int DownloadCommand::get(const QString &url)
{
    const QString body = ORBDownloadLibrary::httpGet(url);
    // An empty body counts as failure, so a successful but empty answer also exits with 1.
    if (body.isEmpty()) {
        m_err << "orb-get: no answer\n";
        return 1;
    }
    m_out << body;
    return 0;
}

int DownloadCommand::usage()
{
    m_err << "usage: orb-get URL -o FILE\n"
             "       orb-get --get URL\n";
    return 2;
}
