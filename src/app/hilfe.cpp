/*
 * Builds the two help windows, whose text is HTML set once in the constructor and read back as
 * plain text through text(). The page with the worked example is computed from the built-in
 * photograph, while the window with version and licences carries its text in the code. Both take
 * their text widget from textField and end with the row from closeButton, whose button hides the
 * window, so the page stays in place for the next showing.
 */
#include "app/hilfe.h"

#include "app/filecommands.h"
#include "image/error.h"
#include "image/uebertragen.h"
#include "platform/loadpicture.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

QTextBrowser* textField(QWidget* parent)
{
    auto* text = new QTextBrowser(parent);
    text->setObjectName(QStringLiteral("Text"));
    // A click on a link would otherwise make the browser load the target in place of the page set
    // by setHtml.
    text->setOpenLinks(false);
    return text;
}

// Adds its row below what the layout already holds, so it is called after the window's content has
// been added.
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

// The Kurzanleitung's page for the built-in photograph.
QString kurzanleitungPage(
    std::span<const MenuItemKeys> menuKeys, std::span<const ToolWindowKeys> toolKeys)
{
    // The worked example is computed on the built-in photograph as "Autozurücksetzen" gives it to
    // the filter: its 24-bit copy.
    TBitmap foto;
    bool loaded = true;
    // Loading can fail after foto is declared and before it holds a picture, so loaded, not foto,
    // decides whether the page gets its example. Exceptions other than AppError pass on to the
    // caller.
    try {
        uebertragen(foto, *loadPictureFile(FileCommands::builtInPicture()));
    } catch (const AppError&) {
        loaded = false; // without its built-in photograph the page goes without the example
    }
    // foto ends with this function; the pointer serves for this one call, and the result is a
    // string of its own.
    return QString::fromStdString(kurzanleitungHtml(loaded ? &foto : nullptr, menuKeys, toolKeys));
}

constexpr KeyHelp kHilfeKeys[] = {
    { "Esc", "das Fenster schließen" },
};

} // namespace

const ToolWindowKeys Kurzanleitung::keys {
    "In der Kurzanleitung und in „Über Farblabor“",
    kHilfeKeys,
};

Kurzanleitung::Kurzanleitung(std::span<const MenuItemKeys> menuKeys,
    std::span<const ToolWindowKeys> toolKeys, const QFont& font)
{
    setObjectName(QStringLiteral("Kurzanleitung"));
    setWindowTitle(QStringLiteral("Farblabor – Kurzanleitung"));
    setWindowIcon(QIcon(QStringLiteral(":/star64.png")));
    // Set on the window, the font passes on to its child widgets.
    setFont(font);
    m_text = textField(this);
    // The page is made here once from the keys handed in; keys changed later do not reach it.
    m_text->setHtml(kurzanleitungPage(menuKeys, toolKeys));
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
    // The text widget paints its background in Base, so the Window colour makes it blend into the
    // dialog around it.
    page.setColor(QPalette::Base, page.color(QPalette::Window));
    m_text->setPalette(page);
    // Both markers are filled in one pass: %1 with the version compiled in, which must be a string
    // literal, and %2 with the version of the Qt library running, which can differ from the one
    // built against.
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
    // The stretch factor gives spare width to the text, not to the symbol.
    content->addWidget(m_text, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(content);
    closeButton(this, layout);
    resize(560, 400);
}

QString UeberFarblabor::text() const { return m_text->toPlainText(); }
