#include "app/hilfe.h"

#include "image/error.h"
#include "image/uebertragen.h"
#include "model/model.h"
#include "model/operations.h"
#include "ops/explain.h"
#include "ops/presets.h"
#include "platform/loadpicture.h"

#include <QAction>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

QString html(const char* utf8) { return QString::fromUtf8(utf8).toHtmlEscaped(); }
QString html(const std::string& utf8) { return QString::fromStdString(utf8).toHtmlEscaped(); }

const char* const kIntroduction = R"(
<h1>Farblabor – Kurzanleitung</h1>
<p>Farblabor zeigt an einem Bild, was elementare Bildverarbeitung tut. Beim Start steht das
eingebaute Foto in der Ansicht; „Abbildung laden“ öffnet ein eigenes (BMP, GIF, JPEG, PNG, ICO,
TIFF, WebP, HEIC, HEIF, AVIF; aufrecht, wie die Datei es angibt), „Zurücksetzen“ zeigt wieder das geladene Bild unverändert.</p>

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

QString workedExample()
{
    const Vorgabe& vorgabe = vorgaben[kBeispielVorgabe];
    const auto [kernel, factor, border] = withPreset(FilterSettings {}, kBeispielVorgabe);

    // The numbers come from the same arithmetic as the Pixel-Lupe's, on the built-in photograph
    // as "Autozurücksetzen" gives it to the filter: its 24-bit copy.
    TBitmap foto;
    try {
        uebertragen(foto, *loadPictureFile(QStringLiteral(":/demo.bmp")));
    } catch (const AppError&) {
        return {}; // without its built-in photograph the page goes without the example
    }
    const FilterExplanation e = explainFilter(foto, kBeispielX, kBeispielY, kernel, factor, border);
    const ChannelArithmetic& rot = e.channels[0];

    QString page = QStringLiteral("<h2>Ein Beispiel zum Nachrechnen</h2>");
    page += QStringLiteral(
        "<p>Wählen Sie beim eingebauten Foto in der Liste unter dem Gitter „%1“, drücken Sie F2 "
        "für die Pixel-Lupe und klicken Sie auf das Pixel (%2, %3) – gezählt von der linken "
        "oberen Ecke des Bildes, ein Bildpixel je Bildschirmpixel; mit den Pfeiltasten kommen Sie "
        "genau hin. Die Lupe zeigt dann dieselben Zahlen wie hier.</p>")
                .arg(html(vorgabe.name))
                .arg(kBeispielX)
                .arg(kBeispielY);
    page += QStringLiteral("<p>Die Vorgabe setzt diese Matrix und den Faktor %1. Im Rotkanal "
                           "stehen um das Pixel diese Werte; Gewicht · Wert:</p>")
                .arg(factor);
    page += QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"6\">");
    for (int row = 0; row < 3; ++row) {
        page += QStringLiteral("<tr>");
        for (int col = 0; col < 3; ++col) {
            const auto i = static_cast<std::size_t>(row * 3 + col);
            page += QStringLiteral("<td align=\"center\">%1 · %2 = %3</td>")
                        .arg(kernel[i])
                        .arg(rot.values[i])
                        .arg(rot.products[i]);
        }
        page += QStringLiteral("</tr>");
    }
    page += QStringLiteral("</table>");
    page += QStringLiteral("<p>Summe: %1. Geteilt durch den Faktor: %2. Ergebnis im "
                           "Rotkanal: %3.</p>")
                .arg(rot.sum)
                .arg(html(divisionText(rot.sum, factor)))
                .arg(rot.result);
    page += QStringLiteral("<p>Alle drei Kanäle, so wie die Pixel-Lupe sie zeigt und "
                           "„Kopieren“ sie in die Zwischenablage legt:</p>"
                           "<p style=\"font-family: monospace; white-space: pre-wrap\">%1</p>")
                .arg(html(filterText(e, kernel, factor, border)));
    page += QStringLiteral("<p>Die Gewichte ergeben zusammen %1, so viel wie der Faktor: das "
                           "Pixel wird zum gewichteten Mittel seiner Nachbarschaft, das Bild "
                           "weicher, aber nicht heller oder dunkler.</p>")
                .arg(factor);
    return page;
}

QString schrittFuerSchritt()
{
    return QStringLiteral("<h2>Schritt für Schritt</h2><p>")
        + html("Das Fenster „Schritt für Schritt“ (Menü „Ansicht“, F5) zeigt, wie der Filter über "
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
               "Die Tasten des Fensters stehen unten unter „Tasten“.")
        + QStringLiteral("</p>");
}

const char* const kArbeitsblatt = R"(
<h2>Arbeitsblätter</h2>
<p>„Datei → Arbeitsblatt erstellen …“ macht aus dem Filter, wie er im Gitter steht, ein
Arbeitsblatt zum Ausdrucken (PDF, A4): oben das Bild vorher und nachher, die Matrix, der Faktor
und die Randoption; dann zu jedem gewählten Pixel eine Aufgabe mit den Werten seiner
Nachbarschaft in einem Farbkanal und leeren Feldern für die neun Produkte, die Summe,
„÷ Faktor“ und das Ergebnis. Die Lösungen folgen auf einer eigenen Seite, mit den Zeilen, die
die Pixel-Lupe kopiert.</p>
<p>Das in der Pixel-Lupe festgehaltene Pixel ist die erste Aufgabe. Weitere nimmt ein Klick in
die Ansicht auf, solange der Dialog offen ist (bis zu acht), oder „Vorschlagen“: ein Pixel im
Inneren, eines am Rand und eine Ecke, damit die Randoption vorkommt. „Vorher“ ist das Bild, das
das nächste „Filter anwenden“ liest. Ohne Fenster schreibt
<code>farblabor --arbeitsblatt blatt.pdf foto.jpg</code> dasselbe (<code>farblabor --help</code>
nennt die Optionen).</p>
)";

bool isGeometric(const Operation& operation) { return operation.geometric; }

QString operationsSection()
{
    struct Group {
        const char* title;
        bool (*holds)(const Operation&);
    };
    const Group groups[] = {
        { "Filter (Knopf „Filter anwenden“ oder Eingabetaste)",
            [](const Operation& o) { return o.kind == OperationKind::Filter; } },
        { "Vorgaben (Liste unter dem Gitter: füllt Matrix und Faktor und filtert sofort)",
            [](const Operation& o) { return o.kind == OperationKind::Preset; } },
        { "Farben (Knöpfe)",
            [](const Operation& o) { return o.kind == OperationKind::Pixels && !isGeometric(o); } },
        { "Spiegeln und Drehen (Knöpfe unten links)", isGeometric },
    };
    QString page = QStringLiteral("<h2>Die Operationen</h2>");
    for (const Group& group : groups) {
        page += QStringLiteral("<h3>%1</h3><table cellspacing=\"0\" cellpadding=\"3\">")
                    .arg(html(group.title));
        for (const Operation& operation : operations()) {
            if (group.holds(operation))
                page += QStringLiteral("<tr><td><b>%1</b></td><td>%2</td></tr>")
                            .arg(html(operation.caption), html(operation.description));
        }
        page += QStringLiteral("</table>");
    }
    return page;
}

// A menu item's caption as the reader finds it in the menu: without access-key marks and
// without what "Rückgängig" and "Wiederholen" add after a colon about the step at hand.
QString itemCaption(const QAction& item)
{
    QString caption = item.text().remove(QLatin1Char('&'));
    const qsizetype colon = caption.indexOf(QStringLiteral(": "));
    return colon < 0 ? caption : caption.left(colon);
}

void collectKeys(const QMenu& menu, const QString& path, QString& rows)
{
    for (const QAction* item : menu.actions()) {
        if (const QMenu* submenu = item->menu()) {
            collectKeys(*submenu, path + QStringLiteral(" › ") + itemCaption(*item), rows);
            continue;
        }
        // The hidden item of the Enter key is listed with the filter.
        if (!item->isVisible() || item->shortcuts().isEmpty())
            continue;
        QStringList keys;
        for (const QKeySequence& key : item->shortcuts())
            keys << key.toString(QKeySequence::NativeText).toHtmlEscaped();
        rows += QStringLiteral("<tr><td><b>%1</b></td><td>%2 (Menü %3)</td></tr>")
                    .arg(keys.join(QStringLiteral(" oder ")), itemCaption(*item).toHtmlEscaped(),
                        path.toHtmlEscaped());
    }
}

QString keysSection(const QMenuBar& menuBar, std::span<const ToolWindowKeys> toolKeys)
{
    auto row = [](const char* key, const char* meaning) {
        return QStringLiteral("<tr><td><b>%1</b></td><td>%2</td></tr>")
            .arg(html(key), html(meaning));
    };
    QString page = QStringLiteral("<h2>Tasten</h2><h3>Im Hauptfenster</h3><table cellspacing=\"0\" "
                                  "cellpadding=\"3\">");
    page += row("Eingabetaste", "Filter anwenden, wie der Knopf");
    for (const QAction* item : menuBar.actions()) {
        if (const QMenu* menu = item->menu())
            collectKeys(*menu, itemCaption(*item), page);
    }
    page += row("Ctrl+Z, Ctrl+Y, Ctrl+Shift+Z",
        "in einem Feld des Gitters, im Faktor und in der Vorgabe: das Tippen rückgängig machen "
        "oder wiederholen");
    page += row("Tab, Shift+Tab", "zum nächsten, zum vorigen Bedienelement");
    page += row("Alt und unterstrichener Buchstabe", "ein Menü öffnen, z. B. Alt+H für „Hilfe“");
    for (const ToolWindowKeys& window : toolKeys) {
        page += QStringLiteral("</table><h3>%1</h3><table cellspacing=\"0\" cellpadding=\"3\">")
                    .arg(html(window.heading));
        for (const KeyHelp& key : window.keys)
            page += row(key.keys, key.meaning);
    }
    page += QStringLiteral("</table>");
    return page;
}

QTextBrowser* textField(QWidget* parent)
{
    auto* text = new QTextBrowser(parent);
    text->setObjectName(QStringLiteral("Text"));
    text->setOpenLinks(false);
    return text;
}

void closeButton(QWidget* window, QVBoxLayout* layout)
{
    auto* schliessen = new QPushButton(QStringLiteral("Schließen"), window);
    schliessen->setObjectName(QStringLiteral("Schliessen"));
    QObject::connect(schliessen, &QPushButton::clicked, window, &QWidget::hide);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(schliessen);
    layout->addLayout(buttons);
}

} // namespace

QString kurzanleitungHtml(const QMenuBar& menuBar, std::span<const ToolWindowKeys> toolKeys)
{
    return QString::fromUtf8(kIntroduction) + workedExample() + schrittFuerSchritt()
        + QString::fromUtf8(kArbeitsblatt) + operationsSection() + keysSection(menuBar, toolKeys);
}

namespace {

constexpr KeyHelp kHilfeKeys[] = {
    { "Esc", "das Fenster schließen" },
};

} // namespace

const ToolWindowKeys Kurzanleitung::keys {
    "In der Kurzanleitung und in „Über Farblabor“",
    kHilfeKeys,
};

Kurzanleitung::Kurzanleitung(
    const QMenuBar& menuBar, std::span<const ToolWindowKeys> toolKeys, const QFont& font)
{
    setObjectName(QStringLiteral("Kurzanleitung"));
    setWindowTitle(QStringLiteral("Farblabor – Kurzanleitung"));
    setWindowIcon(QIcon(QStringLiteral(":/star64.png")));
    setFont(font);
    m_text = textField(this);
    m_text->setHtml(kurzanleitungHtml(menuBar, toolKeys));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    closeButton(this, layout);
    resize(760, 820);
}

QString Kurzanleitung::text() const { return m_text->toPlainText(); }

UeberFarblabor::UeberFarblabor(const QFont& font)
    : ToolWindow(Qt::Dialog)
{
    setObjectName(QStringLiteral("UeberFarblabor"));
    setWindowTitle(QStringLiteral("Über Farblabor"));
    setWindowIcon(QIcon(QStringLiteral(":/star64.png")));
    setFont(font);

    auto* symbol = new QLabel(this);
    symbol->setPixmap(QPixmap(QStringLiteral(":/star64.png")));
    symbol->setAlignment(Qt::AlignTop);
    m_text = textField(this);
    m_text->setFrameShape(QFrame::NoFrame);
    // A page of the dialog, not a document in a field.
    QPalette page = m_text->palette();
    page.setColor(QPalette::Base, page.color(QPalette::Window));
    m_text->setPalette(page);
    m_text->setHtml(QStringLiteral(R"(
<h2>Farblabor %1</h2>
<p>Demonstration der Bildverarbeitung: 3×3-Filter mit Faktor und Randoptionen, zwölf Vorgaben,
Farb- und Geometrieoperationen, die Rechnung an einem Pixel in der Pixel-Lupe.</p>
<h3>Lizenzen</h3>
<p>Das Demonstrationsfoto ist gemeinfrei. Die Knopfsymbole und das Programmsymbol sind für
Farblabor gezeichnet und frei zur Verwendung darin. Farblabor verwendet Qt %2 und, für HEIC,
HEIF und AVIF, libheif, beide unter der GNU Lesser General Public License, Version 3.</p>
<h3>Bildnachweise</h3>
<p><b>Demonstrationsfoto</b>: Astronaut Eileen Collins. Photo: NASA (public domain), via
scikit-image. Offizielles NASA-Porträt aus der Datei <i>astronaut.png</i> von Debians Paket
python3-skimage 0.19.3-8, zugeschnitten und auf 640 × 559 Pixel verkleinert. Die NASA bittet,
ihre Bilder nicht so zu verwenden, dass sie eine Billigung durch die NASA nahelegen.</p>
<p><b>Knopfsymbole</b> (Pfeile zum Spiegeln, Kippen und Drehen) und <b>Programmsymbol</b>
(Stern): für dieses Projekt gezeichnet.</p>
)")
                        .arg(QStringLiteral(FARBLABOR_VERSION), QString::fromLatin1(qVersion())));

    auto* content = new QHBoxLayout;
    content->addWidget(symbol);
    content->addWidget(m_text, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(content);
    closeButton(this, layout);
    resize(560, 400);
}

QString UeberFarblabor::text() const { return m_text->toPlainText(); }
