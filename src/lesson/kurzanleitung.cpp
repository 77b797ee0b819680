/*
 * Builds the German quick guide as one HTML string. Fixed prose sits in string constants, while
 * other sections are generated: the worked example from the picture passed in, the operations from
 * operations() and verfahrenMenu(), the keys from the two spans the caller hands over.
 * kurzanleitungHtml joins the parts, and nothing is kept between calls. Two kinds of text meet
 * here: the raw constants are already HTML and go in unchanged, whereas captions, key names and
 * descriptions are plain text and must pass through htmlEscaped exactly once.
 */
#include "lesson/kurzanleitung.h"

#include "lesson/verfahren.h"
#include "model/operations.h"
#include "model/preview.h"
#include "model/settings.h"
#include "ops/explain.h"
#include "ops/presets.h"

namespace {

// Goes into the page unescaped, so it carries its own tags, and a literal ampersand or angle
// bracket in the prose has to be written as an entity. The division example cuts toward zero: −7 /
// 2 is −3 because −3 · 2 − 1 = −7, where rounding down would give −4. The start-up defaults it
// names are typed text and do not follow a change in the settings.
const char* const kIntroduction = R"(
<h1>Farblabor – Kurzanleitung</h1>
<p>Farblabor zeigt an einem Bild, was elementare Bildverarbeitung tut. Beim Start steht das
eingebaute Foto in der Ansicht; „Abbildung laden“ öffnet ein eigenes (BMP, GIF, JPEG, PNG, ICO,
TIFF, WebP, HEIC, HEIF, AVIF; aufrecht, wie die Datei es angibt), „Zurücksetzen“ zeigt wieder das geladene Bild unverändert.
„Datei → Neues Bild aus Zahlen …“ macht ein kleines Bild (bis 16 × 16 Pixel) aus getippten
Werten, je Zelle ein Grauwert oder „R G B“, über einer Füllung (Grau, Verlauf, Schachbrett,
Kante, Rauschen), zum Nachrechnen von Hand; es wird wie ein geladenes Bild behandelt.</p>

<h2>Die Transformationsmatrix</h2>
<p>Der Filter rechnet jedes Pixel neu aus sich selbst und seinen acht Nachbarn. Die neun Zahlen
im Gitter sind die Gewichte: die Mitte gewichtet das Pixel selbst, die Zahl oben links den
Nachbarn oben links, und so fort. Für jeden Farbkanal (Rot, Grün, Blau) getrennt wird jeder der
neun Farbwerte (0 bis 255) mit seinem Gewicht malgenommen und alles addiert.</p>

<h2>Der Faktor</h2>
<p>Die Summe wird durch den Faktor geteilt; Nachkommastellen fallen weg (−7 / 2 ergibt −3 Rest −1).
Ein Ergebnis unter 0 wird 0, eines über 255 wird 255. Ist die Summe der neun Gewichte gleich dem
Faktor, bleibt eine gleichmäßige Fläche wie sie war; ist sie 0, wird sie schwarz und nur Kanten
bleiben hell. Ein Faktor 0 zählt als 1. Wird die Summe größer als gut zwei Milliarden, läuft sie
über (die Pixel-Lupe sagt dann „Überlauf“).</p>

<h2>Randoptionen</h2>
<p>Am Bildrand fehlen Nachbarn. Die Randoption sagt, woher sie kommen:</p>
<ul>
<li><b>Spiegeln</b>: vom gegenüberliegenden Rand – über der obersten Zeile liegt die unterste,
links neben der ersten Spalte die letzte; die vier Ecken wie bei „Erweitern“.</li>
<li><b>Erweitern</b>: das nächste Pixel am Rand wird wiederholt.</li>
<li><b>Ignorieren</b> (beim Start gewählt): die äußersten Zeilen und Spalten bleiben, wie sie
sind; nur das Innere wird gefiltert.</li>
</ul>

<h2>Autozurücksetzen</h2>
<p>Angehakt (beim Start) rechnet jede Operation vom geladenen Bild aus, so sieht man eine
Operation allein. Ohne Haken wirkt jede Operation auf das, was die Ansicht gerade zeigt: so
lassen sich Operationen hintereinander ausführen, etwa zweimal Weichzeichnen.</p>
)";

template <typename Number> std::string text(Number number) { return std::to_string(number); }

// Works the example out on each call from the picture's own pixels, so the table, the sum and the
// result agree with one another whatever picture is passed.
std::string workedExample(const TBitmap* foto)
{
    // The null test has to come first, as the others read through the pointer. Coordinates count
    // from 0, so x equal to the width already lies outside. In these cases the section is empty
    // and the guide goes from the introduction straight on to the step-by-step text.
    if (!foto || kBeispielX >= foto->width() || kBeispielY >= foto->height())
        return {};
    // The same index picks the name the reader looks for and, on the next line, the matrix and
    // factor, so that words and numbers describe one preset.
    const Vorgabe& vorgabe = vorgaben[kBeispielVorgabe];
    // Starts from default settings, not from what the grid holds, so the user's typing does not
    // change the example. The binding goes by position: the three names must stay in the member
    // order of the type returned.
    const auto [kernel, factor, border] = withPreset(FilterSettings {}, kBeispielVorgabe);
    // The numbers come from the same arithmetic as the Pixel-Lupe's.
    const FilterExplanation e
        = explainFilter(*foto, kBeispielX, kBeispielY, kernel, factor, border);
    // The prose below says "Rotkanal" in fixed words, so this index and those words have to change
    // together.
    const ChannelArithmetic& rot = e.channels[0];

    std::string page = "<h2>Ein Beispiel zum Nachrechnen</h2>";
    page += "<p>Wählen Sie beim eingebauten Foto in der Liste unter dem Gitter „"
        + htmlEscaped(vorgabe.name)
        + "“, drücken Sie F2 für die Pixel-Lupe und klicken Sie auf das Pixel (" + text(kBeispielX)
        + ", " + text(kBeispielY)
        + ") – gezählt von der linken oberen Ecke des Bildes, ein Bildpixel je Bildschirmpixel; "
          "mit den Pfeiltasten kommen Sie genau hin. Die Lupe zeigt dann dieselben Zahlen wie "
          "hier.</p>";
    page += "<p>Die Vorgabe setzt diese Matrix und den Faktor " + text(factor)
        + ". Im Rotkanal stehen um das Pixel diese Werte; Gewicht · Wert:</p>";
    page += "<table border=\"1\" cellspacing=\"0\" cellpadding=\"6\">";
    for (std::size_t row = 0; row < 3; ++row) {
        page += "<tr>";
        for (std::size_t col = 0; col < 3; ++col) {
            // Reading order: row 1, column 2 gives 1 · 3 + 2 = 5, the neighbour to the right of
            // the pixel. Weight, value and product must share the index, or a cell would show a
            // false equation.
            const std::size_t i = row * 3 + col;
            page += "<td align=\"center\">" + text(kernel[i]) + " · " + text(rot.values[i]) + " = "
                + text(rot.products[i]) + "</td>";
        }
        page += "</tr>";
    }
    page += "</table>";
    // The result is taken from the explanation and not derived here from the quotient, so the
    // limits 0 and 255 are not applied a second time in this text.
    page += "<p>Summe: " + text(rot.sum)
        + ". Geteilt durch den Faktor: " + htmlEscaped(divisionText(rot.sum, factor))
        + ". Ergebnis im Rotkanal: " + text(rot.result) + ".</p>";
    // filterText gives plain text, and HTML would fold its line breaks and runs of spaces into
    // single spaces; pre-wrap keeps them, and the monospace font keeps columns aligned.
    page += "<p>Alle drei Kanäle, so wie die Pixel-Lupe sie zeigt und „Kopieren“ sie in die "
            "Zwischenablage legt:</p><p style=\"font-family: monospace; white-space: "
            "pre-wrap\">"
        + htmlEscaped(filterText(e, kernel, factor, border)) + "</p>";
    // Prints the factor as the sum of the weights without adding them up. The sentence holds only
    // for a preset whose nine weights total its factor; choosing an example whose weights total 0
    // would make it false, so check this when changing kBeispielVorgabe.
    page += "<p>Die Gewichte ergeben zusammen " + text(factor)
        + ", so viel wie der Faktor: das Pixel wird zum gewichteten Mittel seiner "
          "Nachbarschaft, das Bild weicher, aber nicht heller oder dunkler.</p>";
    return page;
}

// The tags stay outside the htmlEscaped call, since inside it they would appear on the page as
// text. The sizes and the key F5 are typed into the prose and need changing by hand when the
// window changes.
std::string schrittFuerSchritt()
{
    return "<h2>Schritt für Schritt</h2><p>"
        + htmlEscaped(
            "Das Fenster „Schritt für Schritt“ (Menü „Ansicht“, F5) zeigt, wie der Filter über "
            "das Bild wandert. Links steht ein Ausschnitt des Bildes, das „Filter anwenden“ als "
            "Nächstes liest (8 × 6 Pixel, wählbar von 4 × 3 bis 16 × 12), groß als Kästchen "
            "mit dem Wert des gewählten Kanals; ringsum die Pixel, die der Rahmen am Rand "
            "mitliest. Jenseits des Bildrands sind sie schraffiert und gestrichelt: so füllt "
            "sie die Randoption, und der Mauszeiger darauf sagt, woher jedes kommt; bei "
            "„Ignorieren“ bleiben sie leer. Der 3×3-Rahmen rückt Pixel für Pixel in "
            "Lesereihenfolge vor; in den neun Kästchen unter ihm stehen Gewicht und Produkt, "
            "darunter die Rechnung in den Worten der Pixel-Lupe, und rechts füllt sich das "
            "Ergebnis. Am Ende steht dort genau, was „Filter anwenden“ berechnet. Ein Klick "
            "in die Ansicht oder den Betrachter setzt die linke obere Ecke des Ausschnitts; "
            "jede Änderung an Matrix, Faktor oder Randoption beginnt von vorn. „Kopieren“ "
            "legt Ausschnitt und Ergebnis als Tabelle für die Tafel in die Zwischenablage. "
            "Unter „Verfahren“ geht der Rahmen statt mit dem Filter mit dem Filter mit "
            "Vorzeichen, der Kantenstärke (gx, gy und die Wurzel), dem Median, dem Minimum "
            "oder dem Maximum (die neun Werte sortiert, der gewählte in Klammern); es beginnt "
            "mit dem Verfahren, das die Ansicht gemacht hat. "
            "Die Tasten des Fensters stehen unten unter „Tasten“.")
        + "</p>";
}

// Inserted as HTML, like the introduction. "Bis zu acht" repeats Arbeitsblatt::kMaxTasks in words,
// and the procedures named repeat Arbeitsblatt::operations(); nothing ties them together, so a
// change there needs one here.
const char* const kArbeitsblatt = R"(
<h2>Arbeitsblätter</h2>
<p>„Datei → Arbeitsblatt erstellen …“ macht aus dem Filter, wie er im Gitter steht, ein
Arbeitsblatt zum Ausdrucken (PDF, A4): oben das Bild vorher und nachher, die Matrix, der Faktor
und die Randoption; dann zu jedem gewählten Pixel eine Aufgabe mit den Werten seiner
Nachbarschaft in einem Farbkanal und leeren Feldern für die neun Produkte, die Summe,
„÷ Faktor“ und das Ergebnis. Die Lösungen folgen auf einer eigenen Seite, mit den Zeilen, die
die Pixel-Lupe kopiert. Unter „Verfahren“ fragen die Aufgaben stattdessen nach dem Filter mit
Vorzeichen, der Kantenstärke (gx, gy und das Ergebnis) oder dem Median (die neun Werte der Größe
nach).</p>
<p>Das in der Pixel-Lupe festgehaltene Pixel ist die erste Aufgabe. Weitere nimmt ein Klick in
die Ansicht auf, solange der Dialog offen ist (bis zu acht), oder „Vorschlagen“: ein Pixel im
Inneren, eines am Rand und eine Ecke, damit die Randoption vorkommt. „Vorher“ ist das Bild, das
das nächste „Filter anwenden“ liest. Ohne Fenster schreibt
<code>farblabor --arbeitsblatt blatt.pdf foto.jpg</code> dasselbe (<code>farblabor --help</code>
nennt die Optionen).</p>
<h2>Üben</h2>
<p>„Ansicht → Üben“ (F6) stellt eine Aufgabe an einem Pixel: die neun Werte, wie der Filter (oder
Median, Minimum, Maximum, Schwellenwert) sie liest, und ein Feld für jede Zahl, die zu rechnen
ist. „Prüfen“ (Enter) markiert jedes Feld als richtig oder falsch und sagt zum ersten falschen,
warum. „Neue Aufgabe“ (N) nimmt abwechselnd ein Pixel im Inneren, am Rand und in einer Ecke;
dieselbe Nummer im Feld „Aufgabensatz“ gibt auf jedem Rechner dieselben Aufgaben. Solange eine
Aufgabe offen ist, verraten Pixel-Lupe, „Schritt für Schritt“ und Betrachter ihr Ergebnis nicht.
Ohne Fenster gibt <code>farblabor --aufgabe --pixel 0,6 foto.jpg</code> eine Aufgabe als Text
aus.</p>
)";

// The keys F3, M, V and F4 are written out here, whereas the key tables at the end are filled from
// the caller's lists. A reassigned key therefore has to be changed in this prose too.
const char* const kVergleichen = R"(
<h2>Ein Ergebnis weiterverwenden und zwei vergleichen</h2>
<p>„Bearbeiten → Ansicht als Ausgangsbild übernehmen“ macht die Ansicht zum geladenen Bild:
etwa ein verrauschtes Bild, von dem dann jede Operation ausgeht (auch mit Autozurücksetzen),
und das „Zurücksetzen“ wieder zeigt. „Rückgängig“ nimmt es zurück.</p>
<p>Im Betrachter (F3) behält „Merken“ (M) die Ansicht als drittes Bild, bis ein anderes Bild
geladen wird. V teilt das Fenster erst in „vorher“ und „nachher“, ein zweites V dann in
„gemerkt“ und „Ansicht“: so stehen zwei Ergebnisse nebeneinander, etwa der Mittelwert und der
Median desselben verrauschten Bildes; ein drittes V hebt die Teilung auf. Nach
einem Schwellenwert zeigt das Histogramm (F4) die Schwelle T auf der Helligkeitsachse.</p>
)";

// A named function, so that the table of groups can hold its address and two of the lambdas there
// can call it.
bool isGeometric(const Operation& operation) { return operation.geometric; }

// What the menu "Verfahren" does, and the items it has for operations with a button.
std::string verfahrenMenuText()
{
    std::string page = "<p>"
        + htmlEscaped("Das Menü „Verfahren“ (Alt+V) öffnet zu jedem dieser Verfahren einen "
                      "kleinen Dialog mit seinen eigenen Werten; Matrix, Faktor und Randoption "
                      "bleiben im Hauptfenster, der Dialog nennt, welche er verwendet. „Vorschau“ "
                      "zeigt das Ergebnis in der Ansicht, solange der Dialog offen ist; "
                      "„Abbrechen“ (oder Esc) nimmt es zurück, „OK“ (oder die Eingabetaste) "
                      "führt das Verfahren als ein Schritt aus, den „Rückgängig“ zurücknimmt, "
                      "und merkt sich die Werte für das nächste Mal.");
    // Gathered over all groups of the menu, because the sentence that uses it can be written only
    // once the list is complete.
    std::string withButton;
    for (const std::vector<VerfahrenItem>& group : verfahrenMenu()) {
        for (const VerfahrenItem& item : group) {
            if (item.operation->control) {
                // The opening quotation mark comes with the separator and the closing one with the
                // name: items A and B give „A“, „B“, with no comma left over at either end.
                withButton.append(withButton.empty() ? "„" : ", „");
                withButton.append(item.text).append("“");
            }
            // Independent of the button test above, so an item can be named in both places. Each
            // item that reads the kernel adds its own sentence, in menu order, ahead of the one
            // about amounts.
            if (readsKernel(*item.operation)) {
                std::string kernels = "Im Dialog „";
                kernels.append(item.operation->caption)
                    .append("“ tragen Knöpfe Sobel x und y, Prewitt x und y oder Laplace in die "
                            "Matrix ein, wie getippt.");
                page.append(" ").append(htmlEscaped(kernels));
            }
        }
    }
    // With no such item the sentence would end in an empty list, so it is dropped.
    if (!withButton.empty()) {
        std::string amounts = "Mit einem eigenen Betrag stehen dort auch ";
        amounts.append(withButton).append(".");
        page.append(" ").append(htmlEscaped(amounts));
    }
    return page + "</p>";
}

// Goes through the whole operation table once per group and lists the rows its test accepts, so
// rows keep the table's order within a group. A heading and an empty table appear even for a group
// without rows.
std::string operationsSection()
{
    struct Group {
        const char* title;
        bool (*holds)(const Operation&);
    };
    // The tests alone decide where a row appears. A row of kind Pixels fits exactly one of the
    // last three groups: geometric, with a control, or without one. A new OperationKind needs a
    // group of its own, or its rows that are not geometric are listed nowhere.
    const Group groups[] = {
        { "Filter (Knopf „Filter anwenden“ oder Eingabetaste)",
            [](const Operation& o) { return o.kind == OperationKind::Filter; } },
        { "Vorgaben (Liste unter dem Gitter: füllt Matrix und Faktor und filtert sofort)",
            [](const Operation& o) { return o.kind == OperationKind::Preset; } },
        { "Farben (Knöpfe)",
            [](const Operation& o) {
                return o.kind == OperationKind::Pixels && !isGeometric(o) && o.control;
            } },
        { "Spiegeln und Drehen (Knöpfe unten links)", isGeometric },
        // The rows without a button or a place in the list: the menu and the command line run
        // them.
        { "Weitere Verfahren (Menü „Verfahren“ oder auf der Befehlszeile mit --apply)",
            [](const Operation& o) {
                return o.kind == OperationKind::Pixels && !isGeometric(o) && !o.control;
            } },
    };
    std::string page = "<h2>Die Operationen</h2>";
    for (const Group& group : groups) {
        page += "<h3>" + htmlEscaped(group.title)
            + "</h3><table cellspacing=\"0\" cellpadding=\"3\">";
        for (const Operation& operation : operations()) {
            if (group.holds(operation))
                page += "<tr><td><b>" + htmlEscaped(operation.caption) + "</b></td><td>"
                    + htmlEscaped(operation.description) + "</td></tr>";
        }
        page += "</table>";
    }
    page += verfahrenMenuText();
    return page;
}

// Escapes both cells itself, so callers pass plain text; text escaped beforehand would show its
// entities on the page.
std::string row(std::string_view keys, std::string_view meaning)
{
    return "<tr><td><b>" + htmlEscaped(keys) + "</b></td><td>" + htmlEscaped(meaning)
        + "</td></tr>";
}

// Mixes fixed rows with the caller's lists: the main window's table comes first, then a heading
// and a table for each tool window, in the order given.
std::string keysSection(
    std::span<const MenuItemKeys> menuKeys, std::span<const ToolWindowKeys> toolKeys)
{
    std::string page
        = "<h2>Tasten</h2><h3>Im Hauptfenster</h3><table cellspacing=\"0\" cellpadding=\"3\">";
    // The hidden menu item of the Enter key is listed with the filter.
    page += row("Eingabetaste", "Filter anwenden, wie der Knopf");
    for (const MenuItemKeys& item : menuKeys) {
        std::string keys;
        // Alternatives for one item share a cell, so keys A and B read "A oder B". Each key is
        // escaped here, which is why the line below does not go through row(): that would escape
        // an ampersand twice.
        for (const std::string& key : item.keys)
            keys += (keys.empty() ? "" : " oder ") + htmlEscaped(key);
        page += "<tr><td><b>" + keys + "</b></td><td>" + htmlEscaped(item.item) + " (Menü "
            + htmlEscaped(item.menu) + ")</td></tr>";
    }
    page += row("Ctrl+Z, Ctrl+Y, Ctrl+Shift+Z",
        "in einem Feld des Gitters, im Faktor und in der Vorgabe: das Tippen rückgängig machen "
        "oder wiederholen");
    page += row("Tab, Shift+Tab", "zum nächsten, zum vorigen Bedienelement");
    page += row("Alt und unterstrichener Buchstabe", "ein Menü öffnen, z. B. Alt+H für „Hilfe“");
    for (const ToolWindowKeys& window : toolKeys) {
        // Closes the table before it, the main window's or the previous tool window's, and opens
        // its own. The closing tag after the loop then fits the last table, also when there are no
        // tool windows.
        page += "</table><h3>" + htmlEscaped(window.heading)
            + "</h3><table cellspacing=\"0\" cellpadding=\"3\">";
        for (const KeyHelp& key : window.keys)
            page += row(key.keys, key.meaning);
    }
    page += "</table>";
    return page;
}

} // namespace

// Replaces the four characters in a single pass, so the ampersand of an entity just written is not
// escaped again: a<b becomes a&lt;b. Working byte by byte does not harm UTF-8, whose multi-byte
// characters contain no ASCII bytes. An apostrophe passes unchanged, so the result suits element
// text and attributes in double quotes.
std::string htmlEscaped(std::string_view text)
{
    std::string escaped;
    // Only a lower bound, as each replacement makes the text longer; the string grows when needed.
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

// Fixes the order of the sections, which is not the order of their definitions: comparing results
// comes before worksheets. Only the example depends on the picture, so a null one still gives the
// rest of the guide.
std::string kurzanleitungHtml(const TBitmap* foto, std::span<const MenuItemKeys> menuKeys,
    std::span<const ToolWindowKeys> toolKeys)
{
    // Two character pointers cannot be added. The sum works because workedExample returns a
    // std::string and evaluation runs from the left, so each later constant is appended to a
    // string; keep this in mind when moving sections.
    return kIntroduction + workedExample(foto) + schrittFuerSchritt() + kVergleichen + kArbeitsblatt
        + operationsSection() + keysSection(menuKeys, toolKeys);
}
