#include "app/commandline.h"

#include "app/arbeitsblatt.h"
#include "image/error.h"
#include "image/memory.h"
#include "image/parallel.h"
#include "image/replacefile.h"
#include "lesson/request.h"
#include "lesson/uebung.h"
#include "model/model.h"
#include "model/operations.h"
#include "platform/librarymessages.h"
#include "platform/loadpicture.h"
#include "platform/savepicture.h"

#include <QDir>
#include <QFileInfo>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <mutex>
#include <new>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Writes UTF-8 whatever the locale is. The temporary byte array lives until the end of the
// statement, so the pointer stays valid during fputs.
void print(std::FILE* stream, const QString& text)
{
    std::fputs(text.toUtf8().constData(), stream);
}

QString fromUtf8(const std::string& text) { return QString::fromStdString(text); }

// One input and where its result goes; `refusal` is set when it must not be written there.
struct Job {
    QString input;
    QString output;
    QString refusal;
    std::uint64_t need = 0; // bytes of memory its picture takes, as its header claims
};

// What each job's picture takes while it runs, from its header, read before any job starts. A
// picture that alone is more than the computer can spare is refused unread by its loader, so it
// takes nothing from the others.
void claimMemory(std::vector<Job>& jobs)
{
    for (Job& job : jobs) {
        if (!job.refusal.isEmpty())
            continue;
        const QSize size = claimedPictureSize(job.input);
        const std::uint64_t need = size.isValid() ? pictureNeed(size.width(), size.height()) : 0;
        job.need = need <= pictureMemory() ? need : 0;
    }
}

std::vector<Job> plan(const Request& request)
{
    std::vector<Job> jobs;
    for (const PlannedJob& planned : planJobs(request))
        jobs.push_back(
            { fromUtf8(planned.input), fromUtf8(planned.output), fromUtf8(planned.refusal) });
    return jobs;
}

// The picture in `file`. Where the libraries had something to say while decoding it, `tell` is
// handed one line of the program's own instead; their lines show only with --verbose.
std::unique_ptr<TGraphic> loadTellingWarnings(
    const QString& file, const std::function<void(const QString&)>& tell)
{
    const LibraryMessageCount messages;
    std::unique_ptr<TGraphic> graphic = loadPictureFile(file);
    if (messages.count() > 0)
        tell(QStringLiteral("farblabor: %1: Warnung: gelesen, aber mit Warnungen der Bibliothek "
                            "(--verbose zeigt sie)\n")
                 .arg(file));
    return graphic;
}

using Clock = std::chrono::steady_clock;

// Counts in fractions, so that the tenths shown by --verbose are not cut off. The steady clock
// does not jump when the system's time is set.
double milliseconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// What the workers share: the next job, the count of those done, and stderr and stdout.
class Run {
public:
    Run(const Request& options, std::vector<Job> jobs)
        : m_options(options)
        , m_jobs(std::move(jobs))
        , m_progress(!options.verbose && isatty(STDERR_FILENO) == 1)
        , m_memory(pictureMemory())
    {
    }

    // Processes every job on `workers` threads; true when all were written.
    bool run(int workers)
    {
        // A single worker runs on the calling thread. With several, the caller only waits, and all
        // are joined before the result is read.
        if (workers <= 1) {
            work();
        } else {
            std::vector<std::thread> threads;
            for (int n = 0; n < workers; ++n)
                threads.emplace_back([this] { work(); });
            for (std::thread& thread : threads)
                thread.join();
        }
        // Returns to the start of the line and clears it, so that the shell's prompt does not
        // follow the last progress text. No lock is needed once the workers have ended.
        if (m_progress)
            std::fputs("\r\033[K", stderr);
        return !m_failed;
    }

private:
    void work()
    {
        for (std::size_t next = m_next++; next < m_jobs.size(); next = m_next++) {
            const Job& job = m_jobs[next];
            m_memory.take(job.need);
            showProgress(job);
            process(job);
            m_memory.give(job.need);
            ++m_done;
        }
    }

    void process(const Job& job)
    {
        if (!job.refusal.isEmpty()) {
            fail(job.output, QStringLiteral("wird nicht gespeichert: %1").arg(job.refusal));
            return;
        }
        // The window's model with the automatic reset off; no history is kept, nothing undoes.
        Model model(0, 0);
        prepareModel(model, m_options);

        const Clock::time_point start = Clock::now();
        QString failedFile = job.input;
        try {
            model.load(loadTellingWarnings(
                job.input, [this](const QString& line) { report(stderr, line); }));
            const Clock::time_point read = Clock::now();
            applyOperations(model, m_options);
            const Clock::time_point applied = Clock::now();
            failedFile = job.output;
            model.save(job.output.toStdString(), [&](const TBitmap& view) {
                savePictureFile(
                    view, job.output, m_options.sync ? SaveSync::ToDisk : SaveSync::BySystem);
            });
            const Clock::time_point written = Clock::now();
            if (m_options.verbose) {
                report(stdout,
                    QStringLiteral("%1 -> %2: %3 × %4, lesen %5 ms, Operationen %6 ms, "
                                   "schreiben %7 ms\n")
                        .arg(job.input, job.output)
                        .arg(model.view().width())
                        .arg(model.view().height())
                        .arg(milliseconds(start, read), 0, 'f', 1)
                        .arg(milliseconds(read, applied), 0, 'f', 1)
                        .arg(milliseconds(applied, written), 0, 'f', 1));
            }
        } catch (const AppError& error) {
            fail(failedFile, QString::fromStdString(error.what()));
        } catch (const std::bad_alloc&) {
            fail(failedFile, QStringLiteral("Out of memory"));
        } catch (const std::exception& error) {
            fail(failedFile, QString::fromUtf8(error.what()));
        }
    }

    void fail(const QString& file, const QString& message)
    {
        // Set from any worker and not cleared again, so one failure is enough for run to return
        // false.
        m_failed = true;
        // Both texts go in with one call, so a "%2" inside a file name is not taken for a
        // placeholder.
        report(stderr, QStringLiteral("farblabor: %1: %2\n").arg(file, message));
    }

    void report(std::FILE* stream, const QString& text)
    {
        // Held from clearing the progress line to the flush, so that lines of different threads do
        // not mix. The next showProgress draws the progress line again.
        const std::lock_guard lock(m_output);
        if (m_progress)
            std::fputs("\r\033[K", stderr);
        print(stream, text);
        std::fflush(stream);
    }

    void showProgress(const Job& job)
    {
        if (!m_progress)
            return;
        const std::lock_guard lock(m_output);
        // The first number counts finished jobs, not the place of this one: with 4 of 10 done, the
        // line reads "4/10" and the name of the picture just started. The name is filled in last,
        // so percent signs in it are left alone.
        print(stderr,
            QStringLiteral("\r\033[K%1/%2 %3")
                .arg(m_done.load())
                .arg(m_jobs.size())
                .arg(QFileInfo(job.input).fileName()));
        std::fflush(stderr);
    }

    const Request& m_options;
    const std::vector<Job> m_jobs;
    const bool m_progress;
    std::atomic<std::size_t> m_next { 0 };
    std::atomic<std::size_t> m_done { 0 };
    std::atomic<bool> m_failed { false };
    std::mutex m_output;
    MemoryBudget m_memory;
};

// Interrupted (Ctrl+C, SIGTERM, the terminal gone), the program removes the temporary files of
// the outputs it is writing and ends with 128 and the signal's number, as a shell reports it.
// Finished outputs stay; nothing else is done, as little may be done in a signal handler.
void endOnSignal(int signal)
{
    removeTemporaryFiles();
    ::_exit(128 + signal);
}

void removeTemporaryFilesOnSignals()
{
    struct sigaction action { };
    action.sa_handler = endOnSignal;
    sigemptyset(&action.sa_mask);
    for (const int signal : { SIGINT, SIGTERM, SIGHUP }) {
        // A signal ignored from the start (nohup, a background job) stays ignored.
        struct sigaction before { };
        if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler != SIG_IGN)
            ::sigaction(signal, &action, nullptr);
    }
}

void usageFailure(const std::string& message)
{
    print(stderr, QStringLiteral("farblabor: %1\n").arg(QString::fromStdString(message)));
    print(stderr, fromUtf8(usageText()));
}

// The worksheet for the one input after the operations: the filter as the model's settings stand
// then, on the picture a following "filter" would read. Returns the exit status.
int writeWorksheet(const Request& options)
{
    const QString input = fromUtf8(options.inputs.front());
    const QString output = fromUtf8(options.worksheet);
    const auto fail = [](const QString& file, const QString& message) {
        print(stderr, QStringLiteral("farblabor: %1: %2\n").arg(file, message));
        return 1;
    };
    const QFileInfo target(output);
    if (target.exists() && target.canonicalFilePath() == QFileInfo(input).canonicalFilePath())
        return fail(
            output, QStringLiteral("wird nicht gespeichert: eine EINGABE wird nie überschrieben"));
    if (!options.force && target.exists())
        return fail(output,
            QStringLiteral("wird nicht gespeichert: die Datei gibt es schon; --force ersetzt sie"));

    Model model(0, 0);
    prepareModel(model, options);
    try {
        model.load(loadTellingWarnings(input, [](const QString& line) { print(stderr, line); }));
        applyOperations(model, options);
    } catch (const AppError& error) {
        return fail(input, QString::fromUtf8(error.what()));
    } catch (const std::bad_alloc&) {
        return fail(input, QStringLiteral("Out of memory"));
    }

    Arbeitsblatt blatt;
    blatt.before = model.view();
    for (const TPoint p : options.pixels) {
        if (!inside(blatt.before, p.x, p.y)) {
            usageFailure(QStringLiteral("Pixel %1,%2 liegt außerhalb der Abbildung (%3 × %4)")
                             .arg(p.x)
                             .arg(p.y)
                             .arg(blatt.before.width())
                             .arg(blatt.before.height())
                             .toStdString());
            return 2;
        }
    }
    blatt.settings = model.filterSettings();
    blatt.channel = options.channel;
    blatt.pixels
        = options.pixels.empty() ? proposePixels(blatt.before, options.channel) : options.pixels;
    blatt.operation = options.tasks.operation;
    blatt.rule = options.tasks.rule.value_or(NegativeRule::Betrag);
    blatt.title = options.title ? *options.title
                                : Arbeitsblatt::defaultTitle(blatt.settings, blatt.operation);
    blatt.solutions = !options.withoutSolutions;
    try {
        writePdf(blatt, output, options.sync ? SaveSync::ToDisk : SaveSync::BySystem);
    } catch (const AppError& error) {
        return fail(output, QString::fromUtf8(error.what()));
    } catch (const std::bad_alloc&) {
        return fail(output, QStringLiteral("Out of memory"));
    }
    return 0;
}

// The practice task at the one input after the operations, as plain text on stdout: the filter
// as the model's settings stand then, on the picture a following "filter" would read. Returns
// the exit status.
int printTask(const Request& options)
{
    const QString input = fromUtf8(options.inputs.front());
    Model model(0, 0);
    prepareModel(model, options);
    try {
        model.load(loadTellingWarnings(input, [](const QString& line) { print(stderr, line); }));
        applyOperations(model, options);
    } catch (const AppError& error) {
        print(stderr,
            QStringLiteral("farblabor: %1: %2\n").arg(input, QString::fromUtf8(error.what())));
        return 1;
    } catch (const std::bad_alloc&) {
        print(stderr, QStringLiteral("farblabor: %1: Out of memory\n").arg(input));
        return 1;
    }
    const TBitmap& picture = model.view();
    TPoint pixel;
    Channel channel = options.channel;
    if (options.taskSet) {
        if (picture.width() <= 0 || picture.height() <= 0) {
            print(stderr,
                QStringLiteral("farblabor: %1: Ein Bild ohne Pixel hat keine Aufgaben\n")
                    .arg(input));
            return 1;
        }
        const AufgabenOrt ort = aufgabenOrt(picture.width(), picture.height(), *options.taskSet, 0);
        pixel = ort.pixel;
        if (!options.channelGiven)
            channel = ort.channel;
    } else {
        pixel = options.pixels.front();
        if (!inside(picture, pixel.x, pixel.y)) {
            usageFailure(QStringLiteral("Pixel %1,%2 liegt außerhalb der Abbildung (%3 × %4)")
                             .arg(pixel.x)
                             .arg(pixel.y)
                             .arg(picture.width())
                             .arg(picture.height())
                             .toStdString());
            return 2;
        }
    }
    const Operation& operation = *findOperation(walkOperationId(options.tasks.operation));
    const Uebung u = aufgabe(picture, pixel, channel, operation, model.parameterValues(operation));
    print(stdout, fromUtf8(aufgabeText(u, options.withSolution)));
    return 0;
}

} // namespace

// Looks at the raw arguments without parsing, so it answers even for a command line that parse
// would refuse. It stops at "--", after which the rest are input names. The form with the equals
// sign is tested with that sign, so that a longer option name does not match.
bool writesWorksheet(const QStringList& arguments)
{
    for (qsizetype i = 1; i < arguments.size() && arguments[i] != QLatin1String("--"); ++i) {
        if (arguments[i] == QLatin1String("--arbeitsblatt")
            || arguments[i].startsWith(QLatin1String("--arbeitsblatt=")))
            return true;
    }
    return false;
}

// One argument with a leading dash is enough, "--" included; a lone "-" counts as a file name, as
// in parse. "farblabor foto.jpg" therefore gives false, and so does a call without arguments.
bool isCommandLine(const QStringList& arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i].startsWith(QLatin1Char('-')) && arguments[i] != QLatin1String("-"))
            return true;
    }
    return false;
}

int runCommandLine(const QStringList& arguments)
{
    Request options;
    try {
        std::vector<std::string> texts;
        for (const QString& argument : arguments)
            texts.push_back(argument.toStdString());
        options = parseRequest(texts);
        if (options.help) {
            print(stdout, fromUtf8(helpText()));
            return 0;
        }
        if (options.version) {
            print(stdout, QStringLiteral("farblabor " FARBLABOR_VERSION "\n"));
            return 0;
        }
        if (options.list) {
            print(stdout, fromUtf8(listText()));
            return 0;
        }
        checkUse(options);
        if (const QString extension = pictureFileExtension(fromUtf8(options.output));
            !options.output.empty() && !isSaveExtension(extension))
            throw UsageError {
                QStringLiteral("Unknown picture file extension (.%1)").arg(extension).toStdString()
            };
    } catch (const UsageError& error) {
        usageFailure(error.message);
        return 2;
    } catch (const AppError& error) {
        // A kernel or factor value that does not convert, with the grid's message.
        print(stderr, QStringLiteral("farblabor: %1\n").arg(QString::fromUtf8(error.what())));
        print(stderr, fromUtf8(usageText()));
        return 2;
    }

    removeTemporaryFilesOnSignals();
    // What the libraries say while pictures are read is no concern of the user unless asked.
    setLibraryMessages(options.verbose ? LibraryMessages::Shown : LibraryMessages::Counted);
    if (!options.worksheet.empty())
        return writeWorksheet(options);
    if (options.task)
        return printTask(options);

    if (!options.outputFolder.empty() && !QDir().mkpath(fromUtf8(options.outputFolder))) {
        print(stderr,
            QStringLiteral("farblabor: %1: Der Ordner lässt sich nicht anlegen\n")
                .arg(fromUtf8(options.outputFolder)));
        return 1;
    }

    // Pictures decode and encode on one thread each, so several inputs run one picture per core
    // and keep the pool out of it; a single input has the pool for its operations.
    // Each picture is handled once: nothing is readied for a next operation that never comes.
    TBitmap::setStoresReadiedInAdvance(false);
    std::vector<Job> jobs = plan(options);
    const int workers = static_cast<int>(std::min<std::size_t>(jobs.size(),
        static_cast<std::size_t>(options.jobs > 0 ? options.jobs : parallelThreadCount())));
    if (workers > 1) {
        setParallelThreadLimit(1);
        claimMemory(jobs);
    }
    Run run(options, std::move(jobs));
    const bool written = run.run(workers);
    setParallelThreadLimit(0);
    return written ? 0 : 1;
}
