/*
 * Turns the program's command line into a Request, checks that its options go together, plans
 * which file each input is written to, and runs the requested operations on a Model. parseRequest
 * only reads: it hands each option to its entry in a table, or to the operation of the last
 * --apply, so the order of arguments matters there. checkUse judges the finished Request, and
 * planJobs relies on its having ensured one destination. It refuses a call without inputs, so
 * --help, --list and --version have to be answered before it. prepareModel belongs before
 * applyOperations, which leaves the filter settings as it finds them. The texts for help and
 * messages are built largely from the same operation table that the parser reads.
 */
#include "lesson/request.h"

#include "image/filename.h"
#include "image/integer.h"
#include "lesson/uebung.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <map>
#include <set>
#include <string_view>

namespace {

// usageText returns this alone and helpText puts it at the top, so the forms of the call are
// written down once.
constexpr const char* kUsage
    = "Aufruf: farblabor --apply OP … [--kernel a,b,c,d,e,f,g,h,i] [--factor N] [--border RAND]\n"
      "                  (-o AUSGABE | --out-dir ORDNER) [--force] [--sync] [--jobs N]\n"
      "                  [--verbose] EINGABE…\n"
      "       farblabor --arbeitsblatt BLATT.pdf [--pixel X,Y]… [--kanal KANAL] [--titel TEXT]\n"
      "                  [--verfahren VERFAHREN] [--ohne-loesungen] [--apply OP …]\n"
      "                  [--kernel a,…,i] [--factor N] [--border RAND] [--force] [--sync]\n"
      "                  EINGABE\n"
      "       farblabor --aufgabe (--pixel X,Y | --aufgabensatz N) [--kanal KANAL]\n"
      "                  [--verfahren filter|median] [--mit-loesung] [--apply OP …]\n"
      "                  [--kernel a,…,i] [--factor N] [--border RAND] EINGABE\n"
      "       farblabor --list | --help | --version\n";

// {kernel}, {factor} and {border} are filled in by helpText from a default FilterSettings. Each
// may stand here only once, because replaced() changes just the first occurrence.
constexpr const char* kHelpBefore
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
      "                    ohne die Option {kernel}\n"
      "  --factor N        der Faktor wie im Feld daneben (0 zählt als 1); ohne die Option "
      "{factor}\n"
      "  --border RAND     der Rand: spiegeln, erweitern oder ignorieren; ohne die Option\n"
      "                    {border}\n";

// After the operations' own parameters.
constexpr const char* kHelpAfter
    = "  -o AUSGABE        schreibt das Ergebnis der einen EINGABE nach AUSGABE; die Endung\n"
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
      "  --verfahren VERFAHREN\n"
      "                    wozu die Aufgaben fragen: filter, vorzeichen (mit der Regel\n"
      "                    betrag, oder mit -abschneiden, -betrag oder -versatz dahinter),\n"
      "                    kantenstaerke oder median; ohne die Option filter\n"
      "  --titel TEXT      der Titel des Arbeitsblatts; ohne die Option „Arbeitsblatt: “ und der\n"
      "                    Name der Vorgabe oder „eigener Filter“ (oder des Verfahrens)\n"
      "  --ohne-loesungen  das Arbeitsblatt ohne die Seite mit den Lösungen\n"
      "  --aufgabe         schreibt statt einer Abbildung eine Übungsaufgabe als Text: den Filter\n"
      "                    an einem Pixel der EINGABE nach den Operationen aus --apply, mit dem\n"
      "                    Rand, den neun Werten und woher die Werte jenseits des Randes kommen\n"
      "                    (*), und was zu rechnen ist; --pixel nennt das eine Pixel, --kanal\n"
      "                    den Kanal, --verfahren median fragt nach dem Median\n"
      "  --aufgabensatz N  statt --pixel: die erste Aufgabe des Aufgabensatzes N (1 bis\n"
      "                    999999999) mit ihrem Kanal, wie das Fenster „Üben“ sie stellt;\n"
      "                    --kanal wählt einen anderen\n"
      "  --mit-loesung     dazu die Lösung in den Zeilen der Pixel-Lupe\n"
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
      "            --border spiegeln --pixel 120,45 --pixel 0,0 foto.jpg\n"
      "  farblabor --aufgabe --pixel 0,6 --kanal rot --border spiegeln --mit-loesung foto.jpg\n";

// Does not depend on the locale, so names compare the same way on every system. Letters other than
// A to Z and the three umlauts stay as they are.
std::string lowerCase(std::string text)
{
    // ASCII, and the umlauts the program's names have.
    for (char& c : text) {
        // The bytes of a multi-byte UTF-8 character all lie outside A to Z, so this pass cannot
        // damage an umlaut before the next loop looks for it.
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    // Upper and lower form are two bytes each in UTF-8, so the text keeps its length. The search
    // may go on at the same place, since what now stands there no longer matches.
    for (const auto& [upper, lower] : { std::pair { "Ä", "ä" }, { "Ö", "ö" }, { "Ü", "ü" } }) {
        for (std::size_t at = text.find(upper); at != std::string::npos; at = text.find(upper, at))
            text.replace(at, 2, lower);
    }
    return text;
}

// Used for what a user types against names from the tables: channels, border options and the names
// of parameters.
bool sameIgnoringCase(const std::string& a, const std::string& b)
{
    return lowerCase(a) == lowerCase(b);
}

// Empty parts are kept, so callers can count on one part more than there are separators: "a,,b"
// gives three parts, "a," gives two and an empty text gives one empty part.
std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::size_t from = 0;
    // The first search starts at the beginning, each later one just after the separator found
    // last.
    for (std::size_t at = text.find(separator); at != std::string::npos;
         at = text.find(separator, from)) {
        parts.push_back(text.substr(from, at - from));
        from = at + 1;
    }
    // What follows the last separator, or the whole text where there is none.
    parts.push_back(text.substr(from));
    return parts;
}

std::string trimmed(const std::string& text)
{
    // The space and the five control characters from tab to carriage return, tested directly so
    // that the locale has no say and negative char values do no harm.
    const auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    std::size_t from = 0;
    std::size_t to = text.size();
    while (from < to && space(text[from]))
        ++from;
    // For a text of nothing but spaces, `from` has already reached `to`, so this loop does not run
    // and the result is empty.
    while (to > from && space(text[to - 1]))
        --to;
    return text.substr(from, to - from);
}

// A decimal whole number with an optional sign, spaces around it allowed.
template <typename Integer> std::optional<Integer> decimal(const std::string& text)
{
    // std::from_chars accepts neither leading spaces nor a plus sign, so both are taken off first.
    std::string digits = trimmed(text);
    // "+5" becomes "5". "+-5" keeps its plus and is refused below; without the test for the minus
    // it would pass as -5. A lone "+" stays and is refused too.
    if (digits.starts_with('+') && digits.size() > 1 && digits[1] != '-')
        digits.erase(0, 1);
    Integer value {};
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // A number that does not fit Integer sets `error`, and anything left behind the digits, as in
    // "12x", leaves `end` short of the text's end. Both count as no number.
    if (error != std::errc() || end != digits.data() + digits.size() || digits.empty())
        return std::nullopt;
    return value;
}

// The order of the values is the order of the kernel's elements, row by row. Each value goes
// through strToInt and not decimal(), because the kernel also takes hexadecimal numbers.
Kernel parseKernel(const std::string& text)
{
    const std::vector<std::string> values = split(text, ',');
    // Exactly nine, so that the loop below can index `values` by the kernel's own size.
    if (values.size() != 9)
        throw UsageError { "--kernel braucht neun ganze Zahlen, durch Kommas getrennt" };
    Kernel kernel {};
    for (std::size_t i = 0; i < kernel.size(); ++i)
        kernel[i] = strToInt(values[i]);
    return kernel;
}

// "X,Y" with two decimal integers.
TPoint parsePixel(const std::string& text)
{
    // With more or fewer than two parts both numbers stay empty, so "1,2,3" gets the same message
    // as "a,b". Negative numbers pass: the picture is not loaded yet, so whether the pixel lies
    // inside it cannot be judged here.
    const std::vector<std::string> parts = split(text, ',');
    const auto x = parts.size() == 2 ? decimal<int>(parts[0]) : std::nullopt;
    const auto y = parts.size() == 2 ? decimal<int>(parts[1]) : std::nullopt;
    if (!x || !y)
        throw UsageError { "--pixel braucht X,Y, zwei ganze Zahlen, nicht „" + text + "“" };
    return { *x, *y };
}

// Accepts each name from kChannelNames in any case, and also with "ue" for "ü", for keyboards and
// shells without umlauts: "grün", "GRÜN" and "Gruen" all match a name "Grün".
Channel parseChannel(const std::string& text)
{
    for (const Channel channel : { Channel::Rot, Channel::Gruen, Channel::Blau }) {
        // The channel's enum value is the index of its name, so the order of kChannelNames has to
        // follow Channel.
        std::string name = kChannelNames[static_cast<std::size_t>(channel)];
        if (sameIgnoringCase(text, name))
            return channel;
        // "ü" takes two bytes in UTF-8, hence the length 2. A name without it is simply compared a
        // second time below.
        if (const std::size_t at = name.find("ü"); at != std::string::npos)
            name.replace(at, 2, "ue");
        if (sameIgnoringCase(text, name))
            return channel;
    }
    throw UsageError { "unbekannter Kanal „" + text + "“ (rot, gruen oder blau)" };
}

// The accepted words come from kBorderOptions and borderName, but the message lists them by hand,
// so a new border option has to be added there as well.
BorderOption parseBorder(const std::string& text)
{
    for (const BorderOption option : kBorderOptions) {
        if (sameIgnoringCase(text, borderName(option)))
            return option;
    }
    throw UsageError { "unbekannte Randoption „" + text
        + "“ (spiegeln, erweitern oder ignorieren)" };
}

// The names of a parameter joined as German lists them: "a, b oder c".
std::string namesText(const Parameter& parameter)
{
    std::string text;
    for (std::size_t i = 0; i < parameter.names.size(); ++i) {
        // The last name takes " oder " and the ones between take a comma; with two names the
        // second is also the last, which gives "a oder b".
        if (i > 0)
            text += i + 1 == parameter.names.size() ? " oder " : ", ";
        text += parameter.names[i];
    }
    return text;
}

// Both bounds belong to the range, as parseValue tests them.
std::string rangeText(const Parameter& parameter)
{
    return "eine ganze Zahl von " + std::to_string(parameter.minimum) + " bis "
        + std::to_string(parameter.maximum);
}

// What a parameter takes, in words: "eine ganze Zahl von 0 bis 255 oder otsu".
std::string takesText(const Parameter& parameter)
{
    // FilterSettings has no wording of its own because the callers here leave such parameters out,
    // by ownParameter or by a test of the kind.
    switch (parameter.kind) {
    case ParameterKind::Integer:
        return rangeText(parameter);
    case ParameterKind::IntegerOrName:
        return rangeText(parameter) + " oder " + namesText(parameter);
    case ParameterKind::Choice:
        return namesText(parameter);
    case ParameterKind::FilterSettings:
        break;
    }
    return {};
}

// The way back from parseValue: a Named becomes the name at its index, which must lie within the
// parameter's names, and a number becomes its digits. Other values give an empty text.
std::string valueText(const Parameter& parameter, const ParameterValue& value)
{
    if (const auto* name = std::get_if<Named>(&value))
        return parameter.names[static_cast<std::size_t>(name->index)];
    if (const auto* number = std::get_if<std::int64_t>(&value))
        return std::to_string(*number);
    return {};
}

// A parameter's number as written: decimal digits, after a minus only where the range goes below
// 0; no plus sign and no spaces, so that every value has one spelling.
std::optional<std::int64_t> parameterNumber(const Parameter& parameter, const std::string& text)
{
    // Where the range starts at 0 or above, the minus stays among the digits and the check below
    // refuses it. With a minimum of -255, "-5" leaves "5" to be checked.
    const bool negative = text.starts_with('-') && parameter.minimum < 0;
    const std::string_view digits = std::string_view(text).substr(negative ? 1 : 0);
    // A lone "-" leaves no digits here and is refused as well.
    if (digits.empty()
        || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::int64_t value {};
    // Reads the whole text including its minus. Since only digits are left otherwise, the one
    // failure still possible is a number too large for 64 bits. Whether it lies in the parameter's
    // range is for parseValue to decide.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Names are tried before numbers. For a parameter that takes 0 to 255 or "otsu", "Otsu" gives
// Named with index 0, "128" gives the number 128, and "300" falls through to the message, which
// says what is allowed.
ParameterValue parseValue(const Parameter& parameter, const std::string& text)
{
    if (parameter.kind == ParameterKind::IntegerOrName || parameter.kind == ParameterKind::Choice) {
        for (std::size_t i = 0; i < parameter.names.size(); ++i) {
            if (sameIgnoringCase(text, parameter.names[i]))
                return Named { static_cast<int>(i) };
        }
    }
    // A Choice is given by name only, so a number is not taken as the index of a name.
    if (parameter.kind != ParameterKind::Choice) {
        if (const auto number = parameterNumber(parameter, text);
            number && *number >= parameter.minimum && *number <= parameter.maximum)
            return *number;
    }
    throw UsageError { std::string("--") + parameter.id + " nimmt " + takesText(parameter)
        + ", nicht „" + text + "“" };
}

// An operation's own parameter of this id; nullptr where it has none.
const Parameter* ownParameter(const Operation& operation, const std::string& id)
{
    // Filter settings are passed over because they come from --kernel, --factor and --border and
    // hold for the whole call. The pointer returned leads into the operation's own list and is
    // valid only as long as that list.
    for (const Parameter& parameter : operation.parameters) {
        if (parameter.kind != ParameterKind::FilterSettings && id == parameter.id)
            return &parameter;
    }
    return nullptr;
}

// The parameter of some operation whose option this is, other than the filter settings.
const Parameter* parameterOfOption(const std::string& name)
{
    if (!name.starts_with("--"))
        return nullptr;
    // The first match is enough, since parseRequest uses only its id. Operations may share an id
    // with different ranges, so giveValue looks the parameter up again in the operation it is
    // meant for.
    for (const Operation& operation : operations()) {
        if (const Parameter* parameter = ownParameter(operation, name.substr(2)))
            return parameter;
    }
    return nullptr;
}

// Where a parameter belongs, for the message of a wrong place: "--apply a oder --apply b", each
// with what it takes, said once where all take the same.
std::string ownersText(const std::string& id)
{
    // Collected first, because whether all owners take the same has to be known before the first
    // one is written.
    std::vector<std::pair<std::string, std::string>> owners; // id, what it takes there
    for (const Operation& operation : operations()) {
        if (const Parameter* parameter = ownParameter(operation, id))
            owners.emplace_back(operation.id, takesText(*parameter));
    }
    // With no owners the comparison never runs, so front() is not called on an empty list and
    // `alike` is true.
    const bool alike = std::all_of(owners.begin(), owners.end(),
        [&](const auto& owner) { return owner.second == owners.front().second; });
    std::string text;
    for (std::size_t i = 0; i < owners.size(); ++i) {
        if (i > 0)
            text += i + 1 == owners.size() ? " oder " : ", ";
        text += "--apply " + owners[i].first;
        // Where the ranges differ, each owner gets its own in brackets, as in "--apply a (…) oder
        // --apply b (…)".
        if (!alike)
            text += " (" + owners[i].second + ")";
    }
    // The test for owners comes before front(), since `alike` is also true for an empty list.
    return alike && !owners.empty() ? text + " (" + owners.front().second + ")" : text;
}

// The value belongs to the operation of the last --apply, for that one alone.
void giveValue(Request& request, const std::string& id, const std::string& text)
{
    // The parameter's option is known, but no operation has been named yet that could take the
    // value.
    if (request.steps.empty())
        throw UsageError { "Parameter --" + id + " vor jedem --apply: er gehört hinter "
            + ownersText(id) };
    RequestStep& step = request.steps.back();
    // Looked up in this one operation, so that the value is checked against its range and not
    // against that of another operation with the same id.
    const Parameter* parameter = ownParameter(*step.operation, id);
    if (!parameter)
        throw UsageError { "„" + std::string(step.operation->id) + "“ hat keinen Parameter --" + id
            + ": er gehört hinter " + ownersText(id) };
    ParameterValue value = parseValue(*parameter, text);
    // A second value is refused instead of replacing the first. The same id behind another --apply
    // is allowed, since each step has its own list, even when both name the same operation.
    if (std::any_of(step.values.begin(), step.values.end(),
            [&](const GivenValue& given) { return given.parameter == id; }))
        throw UsageError { "Parameter --" + id + " zweimal hinter --apply " + step.operation->id
            + " (" + takesText(*parameter) + ")" };
    step.values.push_back({ id, std::move(value) });
}

// Replaces the first occurrence only and returns the text unchanged where there is none.
std::string replaced(std::string text, std::string_view what, const std::string& with)
{
    if (const std::size_t at = text.find(what); at != std::string::npos)
        text.replace(at, what.size(), with);
    return text;
}

// Must equal the indentation written by hand into kHelpBefore and kHelpAfter, or the generated
// entries would not line up with them.
constexpr std::size_t kOptionColumn = 20;
// Counted in characters as columns() sees them, including the indentation.
constexpr std::size_t kHelpWidth = 92;

// The characters of UTF-8 text, as a terminal shows them side by side.
std::size_t columns(std::string_view text)
{
    // In UTF-8 the second and later bytes of a character have the top bits 10. Counting only the
    // other bytes makes "ü" one column, where size() would count two and break lines too early.
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// `text` broken at spaces into lines of the help's width, each indented to the option column;
// `option` (indented already) stands before the first line, or on a line of its own where it
// reaches into the column.
std::string helpEntry(std::string option, const std::string& text)
{
    const std::string indent(kOptionColumn, ' ');
    std::string lines;
    std::string line = indent;
    // An option of 18 characters still shares the line, with two spaces before the text; one of 19
    // gets a line of its own. An empty option gives plain indentation, which parametersHelp uses
    // for its second entries.
    if (columns(option) + 1 < kOptionColumn)
        line = option + std::string(kOptionColumn - columns(option), ' ');
    else
        lines = option + "\n";
    // Needed because `line` already holds the indentation or the option, so its length does not
    // tell whether a word stands on it.
    bool lineEmpty = true;
    for (const std::string& word : split(text, ' ')) {
        // The 1 is the space before the word. The first word of a line is never moved on, so one
        // wider than the column overflows its line instead of leaving an empty one.
        if (!lineEmpty && columns(line) + 1 + columns(word) > kHelpWidth) {
            lines += line + "\n";
            line = indent;
            lineEmpty = true;
        }
        line += (lineEmpty ? "" : " ") + word;
        lineEmpty = false;
    }
    // The last line is still pending when the loop ends and is written here.
    return lines + line + "\n";
}

// Each operation's own parameters, under the operation, in the form of the other options.
std::string parametersHelp()
{
    std::string text = helpEntry("  --apply OP --PARAMETER WERT",
        "ein Parameter der Operation OP: er steht hinter ihrem --apply und gilt nur für dieses, "
        "höchstens einmal; fehlt er, gilt seine Vorgabe. Zahlen dezimal ohne Pluszeichen und "
        "ohne Leerzeichen, ein Minus nur, wo der Bereich es erlaubt. --kernel, --factor und "
        "--border dagegen gelten im ganzen Aufruf für jede Operation, die sie liest. Die "
        "Operationen mit Parametern:");
    for (const Operation& operation : operations()) {
        // Gathered apart so that an operation without parameters of its own gets no heading.
        std::string own;
        for (const Parameter& parameter : operation.parameters) {
            if (parameter.kind == ParameterKind::FilterSettings)
                continue;
            own += helpEntry(std::string("    --") + parameter.id + " WERT",
                std::string(parameter.caption) + ": " + parameter.tooltip);
            // The default shown comes from defaultValue, which applyOperations also uses when the
            // option is missing, so the help and the calculation agree.
            own += helpEntry("",
                takesText(parameter) + "; ohne die Option "
                    + valueText(parameter, defaultValue(parameter)));
        }
        if (!own.empty())
            text += std::string("  --apply ") + operation.id + "\n" + own;
    }
    return text;
}

} // namespace

namespace {

// One option the command line takes besides the operations' parameters: its names, whether it
// takes a value, and what it makes of it.
struct Option {
    // With its dashes, as it is compared with the argument and shown in messages.
    const char* name;
    const char* shortName; // nullptr where there is none
    // If true, parseRequest takes the text after "=" or else the next argument, whatever that
    // looks like; if false, an attached value is an error.
    bool takesValue;
    bool worksheetOnly; // named in the message when given without --arbeitsblatt
    // Gets an empty text where the option takes no value. The entries capture nothing, so plain
    // function pointers are enough.
    void (*take)(Request& request, const std::string& value);
};

// The entries check only their own value. Whether options fit together is left to checkUse,
// because the ones still to come are not known here. Given twice, --apply and --pixel add to their
// lists, while an option with a single value keeps the last one.
const Option kOptions[] = {
    { "--apply", nullptr, true, false,
        [](Request& r, const std::string& id) {
            const Operation* operation = findOperation(id);
            if (!operation)
                throw UsageError { "unbekannte Operation „" + id
                    + "“ (farblabor --list nennt alle)" };
            // The step starts without values; giveValue adds those that follow it on the command
            // line.
            r.steps.push_back({ operation, {} });
        } },
    { "--kernel", nullptr, true, false,
        [](Request& r, const std::string& v) { r.settings.kernel = parseKernel(v); } },
    { "--factor", nullptr, true, false,
        [](Request& r, const std::string& v) {
            r.settings.factor = factorFromValue(strToInt(v));
        } },
    { "--border", nullptr, true, false,
        [](Request& r, const std::string& v) { r.settings.border = parseBorder(v); } },
    { "-o", "--output", true, false,
        [](Request& r, const std::string& v) {
            // checkUse reads an empty `output` as "no -o given", so an empty name must not get
            // into the request. The same holds for --out-dir and --arbeitsblatt below.
            if (v.empty())
                throw UsageError { "-o braucht einen Dateinamen" };
            r.output = v;
        } },
    { "--out-dir", nullptr, true, false,
        [](Request& r, const std::string& v) {
            if (v.empty())
                throw UsageError { "--out-dir braucht einen Ordner" };
            r.outputFolder = v;
        } },
    { "--force", "-f", false, false, [](Request& r, const std::string&) { r.force = true; } },
    { "--jobs", "-j", true, false,
        [](Request& r, const std::string& v) {
            // A number too large for int counts as no number and gets the same message as 0 or a
            // word.
            const auto jobs = decimal<int>(v);
            if (!jobs || *jobs < 1)
                throw UsageError { "--jobs braucht eine Zahl ab 1, nicht „" + v + "“" };
            r.jobs = *jobs;
        } },
    { "--sync", nullptr, false, false, [](Request& r, const std::string&) { r.sync = true; } },
    { "--verbose", "-v", false, false, [](Request& r, const std::string&) { r.verbose = true; } },
    { "--arbeitsblatt", nullptr, true, false,
        [](Request& r, const std::string& v) {
            if (v.empty())
                throw UsageError { "--arbeitsblatt braucht einen Dateinamen" };
            r.worksheet = v;
        } },
    { "--pixel", nullptr, true, true,
        [](Request& r, const std::string& v) {
            const TPoint pixel = parsePixel(v);
            // Compares the parsed numbers, so "1,2" and "+1, 2" are the same pixel.
            if (std::find(r.pixels.begin(), r.pixels.end(), pixel) != r.pixels.end())
                throw UsageError { "Pixel " + std::to_string(pixel.x) + ","
                    + std::to_string(pixel.y) + " steht zweimal da" };
            r.pixels.push_back(pixel);
            // Tested after adding, so exactly kMaxWorksheetPixels are allowed and the next one is
            // refused.
            if (r.pixels.size() > static_cast<std::size_t>(kMaxWorksheetPixels))
                throw UsageError { "ein Arbeitsblatt nimmt höchstens "
                    + std::to_string(kMaxWorksheetPixels) + " Pixel" };
        } },
    { "--kanal", nullptr, true, true,
        [](Request& r, const std::string& v) {
            r.channel = parseChannel(v);
            // Tells a channel that was asked for from the default, even if both are red. A task
            // set brings its own channel, which only an explicit --kanal replaces.
            r.channelGiven = true;
        } },
    { "--verfahren", nullptr, true, true,
        [](Request& r, const std::string& v) {
            const auto choice = worksheetChoice(v);
            if (!choice)
                throw UsageError { "--verfahren nimmt filter, vorzeichen[-abschneiden|-betrag|"
                                   "-versatz], kantenstaerke oder median, nicht „"
                    + v + "“" };
            r.tasks = *choice;
        } },
    { "--aufgabe", nullptr, false, false, [](Request& r, const std::string&) { r.task = true; } },
    { "--aufgabensatz", nullptr, true, false,
        [](Request& r, const std::string& v) {
            // Read as a signed number and made unsigned only after the range check, so a negative
            // input cannot turn into a huge set number.
            const auto satz = decimal<std::int64_t>(v);
            if (!satz || *satz < static_cast<std::int64_t>(Uebungslauf::kErsterSatz)
                || *satz > static_cast<std::int64_t>(Uebungslauf::kLetzterSatz))
                throw UsageError { "--aufgabensatz braucht eine Zahl von 1 bis 999999999, nicht „"
                    + v + "“" };
            r.taskSet = static_cast<std::uint64_t>(*satz);
            // Keeps the first option that belongs to --aufgabe, so that checkUse can name it when
            // --aufgabe itself is missing. Its place on the command line does not matter that way.
            if (r.taskOption.empty())
                r.taskOption = "--aufgabensatz";
        } },
    { "--mit-loesung", nullptr, false, false,
        [](Request& r, const std::string&) {
            r.withSolution = true;
            if (r.taskOption.empty())
                r.taskOption = "--mit-loesung";
        } },
    { "--titel", nullptr, true, true, [](Request& r, const std::string& v) { r.title = v; } },
    { "--ohne-loesungen", nullptr, false, true,
        [](Request& r, const std::string&) { r.withoutSolutions = true; } },
    { "--list", nullptr, false, false, [](Request& r, const std::string&) { r.list = true; } },
    { "--help", "-h", false, false, [](Request& r, const std::string&) { r.help = true; } },
    { "--version", nullptr, false, false,
        [](Request& r, const std::string&) { r.version = true; } },
};

// Only the full spelling counts: a shortened long name, or a short option with its value attached
// as in "-j4", is not found.
const Option* optionNamed(const std::string& name)
{
    for (const Option& option : kOptions) {
        if (name == option.name || (option.shortName && name == option.shortName))
            return &option;
    }
    return nullptr;
}

} // namespace

Request parseRequest(const std::vector<std::string>& arguments)
{
    Request request;
    bool optionsEnded = false;
    // Starts at 1 because the first element is the program's own name.
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // A lone "-" counts as an input, and so does everything after "--", which makes file names
        // that begin with a dash possible.
        if (optionsEnded || !argument.starts_with('-') || argument == "-") {
            request.inputs.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        // "--name value" or "--name=value" for the options that take a value.
        std::string name = argument;
        // Stays empty without "=", which keeps "--titel=" with its empty value apart from
        // "--titel", whose value is the next argument.
        std::optional<std::string> attached;
        // Only the first "=" separates, so "--titel=a=b" gives the title "a=b". Short options are
        // not split: "-o=x" is looked up whole and is unknown.
        if (const std::size_t equals = argument.find('=');
            argument.starts_with("--") && equals != std::string::npos && equals > 0) {
            name = argument.substr(0, equals);
            attached = argument.substr(equals + 1);
        }
        const Option* option = optionNamed(name);
        // The table of options comes first: an operation's parameter with the same name as one of
        // them could not be reached.
        const Parameter* parameter = option ? nullptr : parameterOfOption(name);
        if (!option && !parameter)
            throw UsageError { "unbekannte Option " + name };
        std::string value;
        // Without a parameter `option` is certainly set, as the check above has thrown otherwise,
        // so it may be used here.
        if (parameter || option->takesValue) {
            if (!attached && i + 1 >= arguments.size())
                throw UsageError { "Option " + name + " braucht einen Wert" };
            // The next argument is taken even if it begins with a dash, so "--kernel -1,0,…" and
            // "--factor -3" work. The increment keeps the loop from reading it again as an
            // argument of its own.
            value = attached ? *attached : arguments[++i];
        } else if (attached) {
            throw UsageError { "Option " + name + " nimmt keinen Wert" };
        }
        if (parameter) {
            // Goes to the step of the last --apply read so far, which is why a parameter has to
            // stand behind its operation.
            giveValue(request, parameter->id, value);
            continue;
        }
        option->take(request, value);
        // The first such option, spelled as the user typed it, for the message in checkUse. It is
        // recorded in any case, as --arbeitsblatt or --aufgabe may still follow.
        if (option->worksheetOnly && request.worksheetOption.empty())
            request.worksheetOption = name;
    }
    return request;
}

// Tells three uses apart: a practice task, a worksheet, or pictures to be written. The first two
// return at the end of their branch, so the checks after them hold for pictures only. The first
// rule broken is the one reported.
void checkUse(const Request& request)
{
    if (request.inputs.empty())
        throw UsageError { "keine EINGABE angegeben" };
    if (request.task) {
        if (!request.worksheet.empty())
            throw UsageError { "--aufgabe und --arbeitsblatt schließen einander aus" };
        if (!request.output.empty() || !request.outputFolder.empty())
            throw UsageError { "--aufgabe schreibt keine Abbildung; -o und --out-dir passen nicht "
                               "dazu" };
        if (request.inputs.size() != 1)
            throw UsageError { "--aufgabe nimmt genau eine EINGABE, hier "
                + std::to_string(request.inputs.size()) };
        // --pixel, --kanal and --verfahren are allowed with --aufgabe although the table marks
        // them for worksheets. The two that are not have to be named here, since this branch
        // returns before worksheetOption is looked at.
        if (request.title || request.withoutSolutions)
            throw UsageError { std::string(request.title ? "--titel" : "--ohne-loesungen")
                + " gehört zu --arbeitsblatt" };
        // Together with the next check this leaves exactly one way of choosing the pixel.
        if (request.pixels.empty() && !request.taskSet)
            throw UsageError { "--aufgabe braucht --pixel X,Y oder --aufgabensatz N" };
        if (!request.pixels.empty() && request.taskSet)
            throw UsageError { "--pixel und --aufgabensatz schließen einander aus" };
        // The parser lets several pixels through because a worksheet takes them; a practice task
        // has just one.
        if (request.pixels.size() > 1)
            throw UsageError { "--aufgabe nimmt ein Pixel, hier "
                + std::to_string(request.pixels.size()) };
        // Practice poses the filter's and the median's tasks; the other worksheet tasks it has not.
        if (request.tasks.operation != WalkOperation::Filter
            && request.tasks.operation != WalkOperation::Median)
            throw UsageError { "--aufgabe fragt nach dem Filter oder dem Median: --verfahren "
                               "filter oder median" };
        return;
    }
    // Reached only without --aufgabe, so --aufgabensatz or --mit-loesung has nothing to belong to.
    if (!request.taskOption.empty())
        throw UsageError { request.taskOption + " gehört zu --aufgabe" };
    if (!request.worksheet.empty()) {
        if (!request.output.empty() || !request.outputFolder.empty())
            throw UsageError { "--arbeitsblatt schreibt keine Abbildung; -o und --out-dir "
                               "passen nicht dazu" };
        if (request.inputs.size() != 1)
            throw UsageError { "--arbeitsblatt nimmt genau eine EINGABE, hier "
                + std::to_string(request.inputs.size()) };
        return;
    }
    // Neither a worksheet nor a task was asked for, so no use is left for these options.
    if (!request.worksheetOption.empty())
        throw UsageError { request.worksheetOption + " gehört zu --arbeitsblatt" };
    if (!request.output.empty() && !request.outputFolder.empty())
        throw UsageError { "-o und --out-dir schließen einander aus" };
    // After this check exactly one of the two destinations is set, which planJobs relies on when
    // it chooses between them.
    if (request.output.empty() && request.outputFolder.empty())
        throw UsageError { "keine Ausgabe: -o AUSGABE oder --out-dir ORDNER" };
    // Several inputs would all be written to the same file.
    if (!request.output.empty() && request.inputs.size() != 1)
        throw UsageError { "-o nimmt genau eine EINGABE, hier "
            + std::to_string(request.inputs.size()) + "; --out-dir nimmt mehrere" };
}

namespace {

namespace fs = std::filesystem;

// The kinds the program writes keep their extension; the others become PNG, which keeps every
// pixel as it is.
std::string outputIn(const std::string& folder, const std::string& input)
{
    const std::string extension = fileExtension(input);
    const std::string name = fs::path(input).filename().string();
    // Cuts off the extension and its dot: "foto.gif" gives "foto" and, as GIF is not written, ends
    // as "foto.png". A name without a dot stays whole, while "foto." loses its dot, so that the
    // one added below is not doubled.
    const std::string base = extension.empty() && !name.ends_with('.')
        ? name
        : name.substr(0, name.size() - extension.size() - 1);
    return folder + (folder.ends_with('/') ? "" : "/") + base + '.'
        + (isSaveExtension(extension) ? extension : std::string("png"));
}

// The file's path with every link resolved; empty when there is no such file.
std::string canonical(const std::string& path)
{
    // With an error code, a missing file or a link that cannot be followed gives an empty text
    // instead of an exception.
    std::error_code error;
    const fs::path resolved = fs::canonical(path, error);
    return error ? std::string() : resolved.string();
}

} // namespace

// Only plans and writes nothing. A conflict is noted in the job's `refusal` instead of being
// thrown, so the other jobs stay usable, and there is one job for each input in the order given.
std::vector<PlannedJob> planJobs(const Request& request)
{
    // Filled from all inputs before the first job is planned, so that an output that would hit a
    // later input is noticed too. The paths are resolved, so "./a.png" and a link to it count as
    // one file.
    std::set<std::string> inputFiles;
    for (const std::string& input : request.inputs) {
        if (const std::string resolved = canonical(input); !resolved.empty())
            inputFiles.insert(resolved);
    }
    std::vector<PlannedJob> jobs;
    std::map<std::string, std::string> writtenBy; // output, as an absolute path, to its input
    for (const std::string& input : request.inputs) {
        PlannedJob job { input,
            request.output.empty() ? outputIn(request.outputFolder, input) : request.output, {} };
        std::error_code error;
        // The output often does not exist yet and then has no canonical path, so two outputs are
        // compared by their absolute paths with "." and ".." worked out in the text alone.
        const std::string absolute = fs::absolute(job.output, error).lexically_normal().string();
        // An output that does not exist yet resolves to an empty text, which `inputFiles` never
        // holds. This test comes first and ignores --force, so --force replaces other files but
        // not an input. The second test catches inputs such as a/foto.gif and b/foto.png, which
        // both lead to foto.png in the same folder.
        if (inputFiles.contains(canonical(job.output)))
            job.refusal = "eine EINGABE wird nie überschrieben";
        else if (const auto earlier = writtenBy.find(absolute); earlier != writtenBy.end())
            job.refusal = "dorthin geht schon das Ergebnis von " + earlier->second;
        else if (!request.force && fs::exists(job.output, error))
            job.refusal = "die Datei gibt es schon; --force ersetzt sie";
        // Only a job that will be carried out claims its output; a refused one does not block a
        // later job.
        if (job.refusal.empty())
            writtenBy.emplace(absolute, input);
        jobs.push_back(std::move(job));
    }
    return jobs;
}

std::string usageText() { return kUsage; }

// Puts the synopsis, the general options, the parameters of the operations and the remaining
// options together in that order.
std::string helpText()
{
    // The start values are the filter settings' own.
    const FilterSettings start;
    std::string kernel;
    for (const std::int32_t k : start.kernel) {
        // Tests the text and not an index: it is empty only before the first number, so no comma
        // stands in front. The result has the form that --kernel takes.
        if (!kernel.empty())
            kernel += ',';
        kernel += std::to_string(k);
    }
    std::string before = replaced(kHelpBefore, "{kernel}", kernel);
    before = replaced(before, "{factor}", std::to_string(start.factor));
    // In lower case like the other border names in the help; parseBorder accepts any case.
    before = replaced(before, "{border}", lowerCase(borderName(start.border)));
    return usageText() + "\n" + before + parametersHelp() + kHelpAfter;
}

std::string listText()
{
    std::string text;
    for (const Operation& operation : operations())
        text += std::string(operation.id) + "\t" + operation.caption + "\n";
    return text;
}

void prepareModel(Model& model, const Request& request)
{
    model.setHistoryBound(0, 0);
    // Lets each operation work on the result of the one before, as the help promises for several
    // --apply.
    model.setAutoReset(false);
    // Set once before the steps and not again for each of them, so that a preset among the steps
    // can change matrix and factor for a "filter" that follows.
    model.setFilterSettings(request.settings);
}

// Runs the steps in the order of the command line. The model keeps parameter values between steps,
// so each step sets all of its operation's own parameters before it is applied.
void applyOperations(Model& model, const Request& request)
{
    for (const RequestStep& step : request.steps) {
        const Operation& operation = *step.operation;
        // Each parameter as given here or else at its default: what an earlier --apply of the
        // same operation was given does not carry over.
        for (std::size_t i = 0; i < operation.parameters.size(); ++i) {
            const Parameter& parameter = operation.parameters[i];
            // The filter settings stay as prepareModel or an earlier preset left them. The index
            // still counts them, because setParameterValue is given the place in the operation's
            // full list.
            if (parameter.kind == ParameterKind::FilterSettings)
                continue;
            // giveValue lets each id in only once per step, so the first match is the only one.
            const auto given = std::find_if(step.values.begin(), step.values.end(),
                [&](const GivenValue& v) { return v.parameter == parameter.id; });
            model.setParameterValue(
                operation, i, given != step.values.end() ? given->value : defaultValue(parameter));
        }
        model.apply(operation, Model::OwnValues::Kept);
    }
}
