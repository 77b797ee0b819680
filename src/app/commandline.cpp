#include "app/commandline.h"

#include "app/arbeitsblatt.h"
#include "image/error.h"
#include "image/memory.h"
#include "image/parallel.h"
#include "image/replacefile.h"
#include "model/model.h"
#include "model/operations.h"
#include "platform/convert.h"
#include "platform/librarymessages.h"
#include "platform/loadpicture.h"
#include "platform/savepicture.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPoint>
#include <QSet>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kUsage
    = "Aufruf: farblabor --apply OP … [--kernel a,b,c,d,e,f,g,h,i] [--factor N] [--border RAND]\n"
      "                  (-o AUSGABE | --out-dir ORDNER) [--force] [--sync] [--jobs N]\n"
      "                  [--verbose] EINGABE…\n"
      "       farblabor --arbeitsblatt BLATT.pdf [--pixel X,Y]… [--kanal KANAL] [--titel TEXT]\n"
      "                  [--ohne-loesungen] [--apply OP …] [--kernel a,…,i] [--factor N]\n"
      "                  [--border RAND] [--force] [--sync] EINGABE\n"
      "       farblabor --list | --help | --version\n";

constexpr const char* kHelp
    = "Bearbeitet Abbildungen ohne Fenster und ohne Bildschirm: jede EINGABE wird geladen, die\n"
      "Operationen laufen in der angegebenen Reihenfolge wie Klicks im Fenster mit abgeschaltetem\n"
      "„Autozurücksetzen“ (jede wirkt auf das Ergebnis der vorigen), und das Ergebnis wird\n"
      "gespeichert, Byte für Byte wie aus dem Fenster. Ohne Optionen öffnet „farblabor DATEI“ das\n"
      "Fenster mit DATEI.\n"
      "\n"
      "Optionen:\n"
      "  --apply OP        wendet die Operation OP an, mehrmals möglich. OP ist eine Kennung aus\n"
      "                    --list oder die deutsche Beschriftung. „filter“ rechnet mit --kernel,\n"
      "                    --factor und --border; eine Vorgabe (z. B. „gauss“) setzt Matrix und\n"
      "                    Faktor auch für ein folgendes „filter“, wie im Fenster.\n"
      "  --kernel a,…,i    die Transformationsmatrix Zeile für Zeile: neun ganze Zahlen wie im\n"
      "                    Gitter (dezimal, oder hexadezimal nach $, x oder 0x);\n"
      "                    ohne die Option -1,-1,-1,-1,9,-1,-1,-1,-1\n"
      "  --factor N        der Faktor wie im Feld daneben (0 zählt als 1); ohne die Option 1\n"
      "  --border RAND     der Rand: spiegeln, erweitern oder ignorieren; ohne die Option\n"
      "                    ignorieren\n"
      "  -o AUSGABE        schreibt das Ergebnis der einen EINGABE nach AUSGABE; die Endung\n"
      "                    bestimmt die Art: .bmp, .png oder .jpg/.jpeg (JPEG mit Qualität 95)\n"
      "  --out-dir ORDNER  schreibt jede EINGABE als ORDNER/<Name>.<Endung der Eingabe>; GIF, "
      "ICO,\n"
      "                    TIFF, WebP, HEIC, HEIF und AVIF, die das Programm nicht schreibt,\n"
      "                    als PNG. Der Ordner wird angelegt, wenn es ihn nicht gibt.\n"
      "  --force           ersetzt vorhandene Ausgaben; eine Eingabe wird nie überschrieben\n"
      "  --sync            wartet wie das Fenster, bis jede Ausgabe auf der Platte steht\n"
      "  --jobs N          höchstens N Abbildungen zugleich; ohne die Option eine je\n"
      "                    Prozessorkern, den das Programm nutzen darf (FARBLABOR_THREADS=N\n"
      "                    setzt die Zahl). Eine allein rechnet auf allen diesen Kernen.\n"
      "  --verbose         eine Zeile je Abbildung mit den Zeiten für Lesen, Operationen und\n"
      "                    Schreiben; dazu auf der Fehlerausgabe, was die Bibliotheken beim\n"
      "                    Lesen melden (ohne die Option nur eine Warnung je Datei)\n"
      "  --arbeitsblatt BLATT.pdf\n"
      "                    schreibt statt einer Abbildung ein Arbeitsblatt (PDF, A4): Aufgaben\n"
      "                    zum Filter an einzelnen Pixeln, danach die Lösungen mit den Zeilen\n"
      "                    der Pixel-Lupe. „vorher“ ist die eine EINGABE nach den Operationen\n"
      "                    aus --apply; gerechnet wird mit Matrix und Faktor der letzten\n"
      "                    Vorgabe oder aus --kernel und --factor, mit dem Rand aus --border.\n"
      "  --pixel X,Y       ein Pixel als Aufgabe, gezählt von links oben, bis zu 8-mal; ohne\n"
      "                    die Option drei Vorschläge: eines im Inneren, eines am Rand, eine Ecke\n"
      "  --kanal KANAL     der Farbkanal der Aufgaben: rot, gruen oder blau; ohne die Option rot\n"
      "  --titel TEXT      der Titel des Arbeitsblatts; ohne die Option „Arbeitsblatt: “ und der\n"
      "                    Name der Vorgabe oder „eigener Filter“\n"
      "  --ohne-loesungen  das Arbeitsblatt ohne die Seite mit den Lösungen\n"
      "  --list            listet die Operationen: Kennung, Tabulator, Beschriftung\n"
      "  --help            diese Hilfe\n"
      "  --version         die Version des Programms\n"
      "\n"
      "Eingaben: BMP, GIF, JPEG, PNG, ICO, TIFF, WebP, HEIC, HEIF und AVIF, aufrecht gedreht,\n"
      "wie die Datei es angibt. Jede Ausgabe entsteht als vorläufige Datei daneben und ersetzt\n"
      "die Zieldatei erst, wenn sie vollständig ist; eine ersetzte Datei behält Besitzer und\n"
      "Rechte, soweit der Benutzer sie setzen darf. Einer symbolischen Verknüpfung eines anderen\n"
      "Benutzers in einem für alle beschreibbaren Ordner mit Sticky-Bit (wie /tmp) folgt das\n"
      "Programm nicht. Mehrere Eingaben werden auf allen Prozessorkernen zugleich bearbeitet; an\n"
      "einem Terminal zeigt eine Zeile den Fortschritt.\n"
      "\n"
      "Rückgabewert: 0 bei Erfolg; 1, wenn eine Abbildung nicht gelesen oder geschrieben werden\n"
      "konnte (die übrigen werden trotzdem bearbeitet); 2 bei falschem Aufruf, dann wird keine\n"
      "Datei angefasst; 128 und die Nummer des Signals (130 bei Strg+C), wenn ein Signal das\n"
      "Programm beendet hat, nachdem es seine vorläufigen Dateien entfernt hat.\n"
      "\n"
      "Beispiele:\n"
      "  farblabor --apply gauss --apply kontrast -o ergebnis.png foto.jpg\n"
      "  farblabor --apply filter --kernel 0,-1,0,-1,5,-1,0,-1,0 --border spiegeln \\\n"
      "            --out-dir geschaerft *.jpg\n"
      "  farblabor --arbeitsblatt blatt.pdf --kernel 3,3,3,3,8,3,3,3,3 --factor 32 \\\n"
      "            --border spiegeln --pixel 120,45 --pixel 0,0 foto.jpg\n";

// A wrong use: reported with the usage line, before any file is touched.
struct UsageError {
    std::string message;
};

struct Options {
    std::vector<const Operation*> operations;
    FilterSettings settings; // the window's start values unless given
    QString output; // -o
    QString outputFolder; // --out-dir
    QStringList inputs;
    int jobs = 0; // pictures at a time; 0 for one per core
    bool force = false;
    bool sync = false;
    bool verbose = false;
    bool list = false;
    bool help = false;
    bool version = false;
    // The worksheet instead of pictures: where it goes, and what only it takes.
    QString worksheet;
    std::vector<QPoint> pixels;
    Channel channel = Channel::Rot;
    std::optional<QString> title;
    bool withoutSolutions = false;
    QString worksheetOption; // the first of those given, for the message when --arbeitsblatt is not
};

void print(std::FILE* stream, const QString& text)
{
    std::fputs(text.toUtf8().constData(), stream);
}

Kernel parseKernel(const QString& text)
{
    const QStringList values = text.split(QLatin1Char(','));
    if (values.size() != 9)
        throw UsageError { "--kernel braucht neun ganze Zahlen, durch Kommas getrennt" };
    Kernel kernel {};
    for (std::size_t i = 0; i < kernel.size(); ++i)
        kernel[i] = strToInt(values[static_cast<qsizetype>(i)]);
    return kernel;
}

// "X,Y" with two decimal integers.
QPoint parsePixel(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    bool okX = false;
    bool okY = false;
    const int x = parts.size() == 2 ? parts[0].trimmed().toInt(&okX) : 0;
    const int y = parts.size() == 2 ? parts[1].trimmed().toInt(&okY) : 0;
    if (!okX || !okY)
        throw UsageError { "--pixel braucht X,Y, zwei ganze Zahlen, nicht „" + text.toStdString()
            + "“" };
    return { x, y };
}

Channel parseChannel(const QString& text)
{
    for (const Channel channel : { Channel::Rot, Channel::Gruen, Channel::Blau }) {
        const QString name = channelName(channel);
        if (text.compare(name, Qt::CaseInsensitive) == 0
            || text.compare(QString(name).replace(QStringLiteral("ü"), QStringLiteral("ue")),
                   Qt::CaseInsensitive)
                == 0)
            return channel;
    }
    throw UsageError { "unbekannter Kanal „" + text.toStdString() + "“ (rot, gruen oder blau)" };
}

BorderOption parseBorder(const QString& text)
{
    for (const BorderOption option : kBorderOptions) {
        if (text.compare(QLatin1String(borderName(option)), Qt::CaseInsensitive) == 0)
            return option;
    }
    throw UsageError { "unbekannte Randoption „" + text.toStdString()
        + "“ (spiegeln, erweitern oder ignorieren)" };
}

Options parse(const QStringList& arguments)
{
    Options options;
    bool optionsEnded = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (optionsEnded || !argument.startsWith(QLatin1Char('-'))
            || argument == QLatin1String("-")) {
            options.inputs.append(argument);
            continue;
        }
        if (argument == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        // "--name value" or "--name=value" for the options that take a value.
        QString name = argument;
        std::optional<QString> attached;
        if (const qsizetype equals = argument.indexOf(QLatin1Char('='));
            argument.startsWith(QLatin1String("--")) && equals > 0) {
            name = argument.left(equals);
            attached = argument.mid(equals + 1);
        }
        const auto value = [&]() -> QString {
            if (attached)
                return *attached;
            if (i + 1 >= arguments.size())
                throw UsageError { "Option " + name.toStdString() + " braucht einen Wert" };
            return arguments[++i];
        };
        const auto flag = [&](bool& to) {
            if (attached)
                throw UsageError { "Option " + name.toStdString() + " nimmt keinen Wert" };
            to = true;
        };

        if (name == QLatin1String("--apply")) {
            const QString id = value();
            const Operation* operation = findOperation(id.toStdString());
            if (!operation)
                throw UsageError { "unbekannte Operation „" + id.toStdString()
                    + "“ (farblabor --list nennt alle)" };
            options.operations.push_back(operation);
        } else if (name == QLatin1String("--kernel")) {
            options.settings.kernel = parseKernel(value());
        } else if (name == QLatin1String("--factor")) {
            options.settings.factor = factorFromValue(strToInt(value()));
        } else if (name == QLatin1String("--border")) {
            options.settings.border = parseBorder(value());
        } else if (name == QLatin1String("-o") || name == QLatin1String("--output")) {
            options.output = value();
            if (options.output.isEmpty())
                throw UsageError { "-o braucht einen Dateinamen" };
        } else if (name == QLatin1String("--out-dir")) {
            options.outputFolder = value();
            if (options.outputFolder.isEmpty())
                throw UsageError { "--out-dir braucht einen Ordner" };
        } else if (name == QLatin1String("--force") || name == QLatin1String("-f")) {
            flag(options.force);
        } else if (name == QLatin1String("--jobs") || name == QLatin1String("-j")) {
            const QString text = value();
            bool ok = false;
            options.jobs = text.toInt(&ok);
            if (!ok || options.jobs < 1)
                throw UsageError { "--jobs braucht eine Zahl ab 1, nicht „" + text.toStdString()
                    + "“" };
        } else if (name == QLatin1String("--sync")) {
            flag(options.sync);
        } else if (name == QLatin1String("--verbose") || name == QLatin1String("-v")) {
            flag(options.verbose);
        } else if (name == QLatin1String("--arbeitsblatt")) {
            options.worksheet = value();
            if (options.worksheet.isEmpty())
                throw UsageError { "--arbeitsblatt braucht einen Dateinamen" };
        } else if (name == QLatin1String("--pixel")) {
            const QPoint pixel = parsePixel(value());
            if (std::find(options.pixels.begin(), options.pixels.end(), pixel)
                != options.pixels.end())
                throw UsageError { "Pixel "
                    + QStringLiteral("%1,%2").arg(pixel.x()).arg(pixel.y()).toStdString()
                    + " steht zweimal da" };
            options.pixels.push_back(pixel);
            if (options.pixels.size() > static_cast<std::size_t>(Arbeitsblatt::kMaxTasks))
                throw UsageError { "ein Arbeitsblatt nimmt höchstens "
                    + std::to_string(Arbeitsblatt::kMaxTasks) + " Pixel" };
        } else if (name == QLatin1String("--kanal")) {
            options.channel = parseChannel(value());
        } else if (name == QLatin1String("--titel")) {
            options.title = value();
        } else if (name == QLatin1String("--ohne-loesungen")) {
            flag(options.withoutSolutions);
        } else if (name == QLatin1String("--list")) {
            flag(options.list);
        } else if (name == QLatin1String("--help") || name == QLatin1String("-h")) {
            flag(options.help);
        } else if (name == QLatin1String("--version")) {
            flag(options.version);
        } else {
            throw UsageError { "unbekannte Option " + name.toStdString() };
        }
        if (options.worksheetOption.isEmpty()
            && (name == QLatin1String("--pixel") || name == QLatin1String("--kanal")
                || name == QLatin1String("--titel") || name == QLatin1String("--ohne-loesungen")))
            options.worksheetOption = name;
    }
    return options;
}

void checkUse(const Options& options)
{
    if (options.inputs.isEmpty())
        throw UsageError { "keine EINGABE angegeben" };
    if (!options.worksheet.isEmpty()) {
        if (!options.output.isEmpty() || !options.outputFolder.isEmpty())
            throw UsageError { "--arbeitsblatt schreibt keine Abbildung; -o und --out-dir "
                               "passen nicht dazu" };
        if (options.inputs.size() != 1)
            throw UsageError { "--arbeitsblatt nimmt genau eine EINGABE, hier "
                + std::to_string(options.inputs.size()) };
        return;
    }
    if (!options.worksheetOption.isEmpty())
        throw UsageError { options.worksheetOption.toStdString() + " gehört zu --arbeitsblatt" };
    if (!options.output.isEmpty() && !options.outputFolder.isEmpty())
        throw UsageError { "-o und --out-dir schließen einander aus" };
    if (options.output.isEmpty() && options.outputFolder.isEmpty())
        throw UsageError { "keine Ausgabe: -o AUSGABE oder --out-dir ORDNER" };
    if (!options.output.isEmpty()) {
        if (options.inputs.size() != 1)
            throw UsageError { "-o nimmt genau eine EINGABE, hier "
                + std::to_string(options.inputs.size()) + "; --out-dir nimmt mehrere" };
        if (const QString extension = pictureFileExtension(options.output);
            !isSaveExtension(extension))
            throw UsageError {
                QStringLiteral("Unknown picture file extension (.%1)").arg(extension).toStdString()
            };
    }
}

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

// The kinds the program writes keep their extension; the others become PNG, which keeps every
// pixel as it is.
QString outputIn(const QString& folder, const QString& input)
{
    const QString extension = pictureFileExtension(input);
    const QString name = QFileInfo(input).fileName();
    const QString base = extension.isEmpty() && !name.endsWith(QLatin1Char('.'))
        ? name
        : name.left(name.size() - extension.size() - 1);
    return QDir(folder).filePath(
        base + QLatin1Char('.') + (isSaveExtension(extension) ? extension : QStringLiteral("png")));
}

std::vector<Job> plan(const Options& options)
{
    QSet<QString> inputFiles;
    for (const QString& input : options.inputs) {
        if (const QString canonical = QFileInfo(input).canonicalFilePath(); !canonical.isEmpty())
            inputFiles.insert(canonical);
    }
    std::vector<Job> jobs;
    QHash<QString, QString> writtenBy; // output, as an absolute path, to the input written there
    for (const QString& input : options.inputs) {
        Job job { input,
            options.output.isEmpty() ? outputIn(options.outputFolder, input) : options.output, {} };
        const QFileInfo target(job.output);
        const QString absolute = QDir::cleanPath(target.absoluteFilePath());
        if (inputFiles.contains(target.canonicalFilePath()))
            job.refusal = QStringLiteral("eine EINGABE wird nie überschrieben");
        else if (writtenBy.contains(absolute))
            job.refusal
                = QStringLiteral("dorthin geht schon das Ergebnis von %1").arg(writtenBy[absolute]);
        else if (!options.force && target.exists())
            job.refusal = QStringLiteral("die Datei gibt es schon; --force ersetzt sie");
        if (job.refusal.isEmpty())
            writtenBy.insert(absolute, input);
        jobs.push_back(std::move(job));
    }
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

double milliseconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// What the workers share: the next job, the count of those done, and stderr and stdout.
class Run {
public:
    Run(const Options& options, std::vector<Job> jobs)
        : m_options(options)
        , m_jobs(std::move(jobs))
        , m_progress(!options.verbose && isatty(STDERR_FILENO) == 1)
        , m_memory(pictureMemory())
    {
    }

    // Processes every job on `workers` threads; true when all were written.
    bool run(int workers)
    {
        if (workers <= 1) {
            work();
        } else {
            std::vector<std::thread> threads;
            for (int n = 0; n < workers; ++n)
                threads.emplace_back([this] { work(); });
            for (std::thread& thread : threads)
                thread.join();
        }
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
        model.setHistoryBound(0, 0);
        model.setAutoReset(false);
        model.setFilterSettings(m_options.settings);

        const Clock::time_point start = Clock::now();
        QString failedFile = job.input;
        try {
            model.load(loadTellingWarnings(
                job.input, [this](const QString& line) { report(stderr, line); }));
            const Clock::time_point read = Clock::now();
            for (const Operation* operation : m_options.operations)
                model.apply(*operation);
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
        m_failed = true;
        report(stderr, QStringLiteral("farblabor: %1: %2\n").arg(file, message));
    }

    void report(std::FILE* stream, const QString& text)
    {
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
        print(stderr,
            QStringLiteral("\r\033[K%1/%2 %3")
                .arg(m_done.load())
                .arg(m_jobs.size())
                .arg(QFileInfo(job.input).fileName()));
        std::fflush(stderr);
    }

    const Options& m_options;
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
    print(stderr, QString::fromUtf8(kUsage));
}

// The worksheet for the one input after the operations: the filter as the model's settings stand
// then, on the picture a following "filter" would read. Returns the exit status.
int writeWorksheet(const Options& options)
{
    const QString& input = options.inputs.front();
    const QString& output = options.worksheet;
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
    model.setHistoryBound(0, 0);
    model.setAutoReset(false);
    model.setFilterSettings(options.settings);
    try {
        model.load(loadTellingWarnings(input, [](const QString& line) { print(stderr, line); }));
        for (const Operation* operation : options.operations)
            model.apply(*operation);
    } catch (const AppError& error) {
        return fail(input, QString::fromUtf8(error.what()));
    } catch (const std::bad_alloc&) {
        return fail(input, QStringLiteral("Out of memory"));
    }

    Arbeitsblatt blatt;
    blatt.before = model.view();
    for (const QPoint p : options.pixels) {
        if (p.x() < 0 || p.y() < 0 || p.x() >= blatt.before.width()
            || p.y() >= blatt.before.height()) {
            usageFailure(QStringLiteral("Pixel %1,%2 liegt außerhalb der Abbildung (%3 × %4)")
                             .arg(p.x())
                             .arg(p.y())
                             .arg(blatt.before.width())
                             .arg(blatt.before.height())
                             .toStdString());
            return 2;
        }
    }
    blatt.settings = model.filterSettings();
    blatt.channel = options.channel;
    for (const QPoint p : options.pixels)
        blatt.pixels.push_back({ p.x(), p.y() });
    if (blatt.pixels.empty())
        blatt.pixels = proposePixels(blatt.before, options.channel);
    blatt.title
        = options.title ? options.title->toStdString() : Arbeitsblatt::defaultTitle(blatt.settings);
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

} // namespace

bool writesWorksheet(const QStringList& arguments)
{
    for (qsizetype i = 1; i < arguments.size() && arguments[i] != QLatin1String("--"); ++i) {
        if (arguments[i] == QLatin1String("--arbeitsblatt")
            || arguments[i].startsWith(QLatin1String("--arbeitsblatt=")))
            return true;
    }
    return false;
}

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
    Options options;
    try {
        options = parse(arguments);
        if (options.help) {
            print(stdout, QString::fromUtf8(kUsage) + QLatin1Char('\n') + QString::fromUtf8(kHelp));
            return 0;
        }
        if (options.version) {
            print(stdout, QStringLiteral("farblabor " FARBLABOR_VERSION "\n"));
            return 0;
        }
        if (options.list) {
            for (const Operation& operation : operations())
                print(stdout,
                    QStringLiteral("%1\t%2\n")
                        .arg(
                            QString::fromUtf8(operation.id), QString::fromUtf8(operation.caption)));
            return 0;
        }
        checkUse(options);
    } catch (const UsageError& error) {
        usageFailure(error.message);
        return 2;
    } catch (const AppError& error) {
        // A kernel or factor value that does not convert, with the grid's message.
        print(stderr, QStringLiteral("farblabor: %1\n").arg(QString::fromUtf8(error.what())));
        print(stderr, QString::fromUtf8(kUsage));
        return 2;
    }

    removeTemporaryFilesOnSignals();
    // What the libraries say while pictures are read is no concern of the user unless asked.
    setLibraryMessages(options.verbose ? LibraryMessages::Shown : LibraryMessages::Counted);
    if (!options.worksheet.isEmpty())
        return writeWorksheet(options);

    if (!options.outputFolder.isEmpty() && !QDir().mkpath(options.outputFolder)) {
        print(stderr,
            QStringLiteral("farblabor: %1: Der Ordner lässt sich nicht anlegen\n")
                .arg(options.outputFolder));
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
