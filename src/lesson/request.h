#pragma once

#include "lesson/arbeitsblatt.h"
#include "model/model.h"
#include "model/operations.h"
#include "ops/explain.h"

#include <optional>
#include <string>
#include <vector>

// What the command line is asked to do, read from its arguments: plain values with the German
// messages of a wrong use. The program only runs it.

// A wrong use: reported with the usage lines, before any file is touched.
struct UsageError {
    std::string message;
};

// The most pixels a worksheet takes as tasks.
inline constexpr int kMaxWorksheetPixels = Arbeitsblatt::kMaxTasks;

// A value given on the command line for one of an operation's own parameters.
struct GivenValue {
    std::string parameter; // its id
    ParameterValue value;
    bool operator==(const GivenValue&) const = default;
};

// One --apply: the operation and the values given after it, which hold for it alone; each of its
// own parameters at most once, in the order given.
struct RequestStep {
    const Operation* operation = nullptr;
    std::vector<GivenValue> values;
};

struct Request {
    std::vector<RequestStep> steps; // in the order of the --apply options
    FilterSettings settings; // the window's start values unless given; one for the whole run
    std::string output; // -o
    std::string outputFolder; // --out-dir
    std::vector<std::string> inputs;
    int jobs = 0; // pictures at a time; 0 for one per core
    bool force = false;
    bool sync = false;
    bool verbose = false;
    bool list = false;
    bool help = false;
    bool version = false;
    // The worksheet instead of pictures: where it goes, and what only it takes.
    std::string worksheet;
    std::vector<TPoint> pixels;
    Channel channel = Channel::Rot;
    WorksheetChoice tasks; // --verfahren
    std::optional<std::string> title;
    bool withoutSolutions = false;
    std::string worksheetOption; // the first of those given, for the message without --arbeitsblatt
    bool channelGiven = false; // --kanal
    // A practice task as text instead (--aufgabe): at the one pixel of `pixels`, or the first of
    // a numbered set; with its solution.
    bool task = false;
    std::optional<std::uint64_t> taskSet;
    bool withSolution = false;
    std::string taskOption; // the first of those given, for the message without --aufgabe
};

// Reads the program's arguments (UTF-8, the program's name first). Throws UsageError for a wrong
// use, AppError for a kernel or factor value that does not convert (with the grid's message).
Request parseRequest(const std::vector<std::string>& arguments);

// Throws UsageError for a request that cannot run: no input, no output or two, a worksheet
// option without a worksheet, more than one input for -o or a worksheet; for a task, an output,
// more than one input, a worksheet, no pixel and no set or both, or more than one pixel. Whether -o
// names a kind of file the program writes is the caller's to check after this.
void checkUse(const Request& request);

// One input and where its result goes; `refusal` says why it must not be written there.
struct PlannedJob {
    std::string input;
    std::string output;
    std::string refusal;
};

// The inputs in their order, each with its output: -o, or in --out-dir its name with its own
// extension where the program writes that kind, else ".png". Refused: an output that is an input,
// one that an earlier input goes to already, and an existing file without --force. Looks at the
// file system, changes nothing.
std::vector<PlannedJob> planJobs(const Request& request);

// The usage lines that follow every wrong use.
std::string usageText();
// The text of --help: the usage lines, a blank line, then what each option does, each
// operation's parameters among them.
std::string helpText();
// The text of --list: one line per operation, its id, a tab and its caption.
std::string listText();

// A model set as the command line runs one: no history, the automatic reset off, the filter
// settings requested.
void prepareModel(Model& model, const Request& request);
// Runs the requested operations on the model, as button presses with the automatic reset off, in
// their order; each with the values given after its --apply and the defaults of the others.
void applyOperations(Model& model, const Request& request);
