#include "model/operations.h"

#include "ops/colour.h"
#include "ops/geometry.h"
#include "ops/presets.h"

#include <array>

namespace {

void brightenByButton(TBitmap& view) { helligkeit(view, view, 15); }
void contrastByButton(TBitmap& view) { kontrast(view, 55); }

constexpr Operation filterOperation(const char* id, const char* caption, const char* description)
{
    return { id, caption, description, "D2", OperationKind::Filter, PixelFormat::Bit24, nullptr, {},
        -1 };
}

constexpr Operation preset(int index, const char* id, const char* description)
{
    return { id, vorgaben[static_cast<std::size_t>(index)].name, description, nullptr,
        OperationKind::Preset, PixelFormat::Bit24, nullptr, {}, index };
}

constexpr Operation pixels(const char* id, const char* caption, const char* description,
    const char* control, void (*run)(TBitmap&), PixelOperation explanation,
    PixelFormat format = PixelFormat::Bit24)
{
    return { id, caption, description, control, OperationKind::Pixels, format, run, explanation,
        -1 };
}

const std::array<Operation, 31> kOperations { {
    filterOperation("filter", "Filter anwenden",
        "Rechnet jedes Pixel aus seinen 3×3 Nachbarn mal der Transformationsmatrix, geteilt durch "
        "den Faktor"),
    preset(0, "laplace",
        "Laplace: zeigt Kanten in allen Richtungen, gleichmäßige Flächen werden schwarz"),
    preset(1, "hipass", "Hochpass: verstärkt Kanten und feine Einzelheiten, die Helligkeit bleibt"),
    preset(2, "kantensuche", "Kantensuche: hebt Übergänge zwischen oben und unten hervor"),
    preset(3, "schaerfe", "Schärfefilter: schärft das Bild milder als der Hochpass"),
    preset(4, "kantenerweiterung", "Kantenerweiterung: schärft mit den vier direkten Nachbarn"),
    preset(5, "farbkanten",
        "Farbkanten: Flächen bleiben, Kanten zur Ecke unten rechts treten farbig hervor"),
    preset(6, "unscharfmaskierung",
        "Unscharfmaskierung: Mittel der acht Nachbarn ohne das Pixel selbst"),
    preset(7, "gauss", "Gauß-Weichzeichnung: glättet, das Pixel selbst zählt am meisten"),
    preset(8, "prewitt", "Prewitt: zeigt senkrechte Kanten, hell von links nach rechts"),
    preset(9, "scharr", "Scharr: zeigt senkrechte Kanten, hell wo es nach rechts dunkler wird"),
    preset(10, "rechteck", "Rechteck-Filter: Mittelwert der 3×3 Pixel, weichgezeichnet"),
    preset(11, "anti-aliasing", "Anti-Aliasing: glättet Treppenstufen an Kanten"),
    pixels("graustufen", "Graustufenbild", "Grau nach Helligkeit: (77·R + 151·G + 28·B) / 256",
        "D4", graustufen, PixelOperation::Graustufen),
    pixels("mittelwert", "Mittelwertbild", "Grau als Mittelwert der Kanäle: (R + G + B) / 3", "D8",
        mittelwert, PixelOperation::Mittelwert),
    pixels("sepia", "Sepia-Tönung", "Bräunlich wie ein altes Foto: Mittelwert, Rot +68, Grün +34",
        "D9", sepia, PixelOperation::Sepia),
    pixels("invertieren", "Bild invertieren", "Negativ: jeder Farbwert wird 255 minus Wert", "D5",
        invertieren, PixelOperation::Invertieren, PixelFormat::Bit32),
    pixels("helligkeit", "Helligkeit erhöhen", "Jeder Farbwert um 15 heller, höchstens 255", "D6",
        brightenByButton, PixelOperation::Helligkeit),
    pixels("kontrast", "Kontrast erhöhen", "Farbwerte um 55 % von der Mitte 128 weggestreckt", "D7",
        contrastByButton, PixelOperation::Kontrast),
    pixels("nur-rot", "Rot", "Nur der Rotkanal bleibt, Grün und Blau werden 0", "D11", nurRot,
        PixelOperation::NurRot),
    pixels("nur-gruen", "Grün", "Nur der Grünkanal bleibt, Rot und Blau werden 0", "D12", nurGruen,
        PixelOperation::NurGruen),
    pixels("nur-blau", "Blau", "Nur der Blaukanal bleibt, Rot und Grün werden 0", "D13", nurBlau,
        PixelOperation::NurBlau),
    pixels(
        "tausche-rg", "R-G", "Tauscht Rot und Grün", "D14", tauscheRG, PixelOperation::TauscheRG),
    pixels(
        "tausche-rb", "R-B", "Tauscht Rot und Blau", "D15", tauscheRB, PixelOperation::TauscheRB),
    pixels(
        "tausche-gb", "G-B", "Tauscht Grün und Blau", "D10", tauscheGB, PixelOperation::TauscheGB),
    pixels("invertiere-r", "R inv", "Kehrt nur Rot um: R wird 255 − R", "D16", invertiereR,
        PixelOperation::InvertiereR),
    pixels("invertiere-g", "G inv", "Kehrt nur Grün um: G wird 255 − G", "D17", invertiereG,
        PixelOperation::InvertiereG),
    pixels("invertiere-b", "B inv", "Kehrt nur Blau um: B wird 255 − B", "D18", invertiereB,
        PixelOperation::InvertiereB),
    pixels("spiegeln-horizontal", "Spiegeln links–rechts",
        "Spiegelt das Bild an der senkrechten Mitte: links und rechts vertauscht", "S1",
        spiegelnHorizontal, PixelOperation::SpiegelnHorizontal),
    pixels("spiegeln-vertikal", "Kippen oben–unten",
        "Kippt das Bild an der waagerechten Mitte: oben und unten vertauscht", "S2",
        spiegelnVertikal, PixelOperation::SpiegelnVertikal),
    { "drehen", "Vierteldrehung", "Dreht das Bild um 90° im Uhrzeigersinn", "S3",
        OperationKind::Turn, PixelFormat::Bit24, drehen, PixelOperation::Drehen, -1 },
} };

} // namespace

std::span<const Operation> operations() { return kOperations; }

const Operation* findOperation(std::string_view idOrCaption)
{
    for (const Operation& operation : kOperations) {
        if (idOrCaption == operation.id || idOrCaption == operation.caption)
            return &operation;
    }
    return nullptr;
}

const char* controlTip(std::string_view control)
{
    struct Tip {
        std::string_view control;
        const char* text; // UTF-8, one line
    };
    static constexpr Tip kTips[] = {
        { "D1", "Öffnet ein Bild aus einer Datei" },
        { "D3", "Zeigt wieder das unveränderte geladene Bild" },
        { "SG1",
            "Gewichte der 3×3-Nachbarschaft: jedes Pixel wird aus sich und seinen acht Nachbarn, "
            "jeder mal seinem Gewicht, zusammengezählt" },
        { "Edit1", "Faktor: die Summe wird durch diese ganze Zahl geteilt (0 zählt als 1)" },
        { "C1",
            "Vorgaben: ein benannter Filter füllt Matrix und Faktor und wird gleich angewandt" },
        { "CB1",
            "Mit Haken beginnt jede Operation beim geladenen Bild, ohne wirkt sie auf die "
            "Ansicht" },
        { "Spiegeln", "Am Bildrand liest der Filter die Pixel vom gegenüberliegenden Rand" },
        { "Erweitern", "Am Bildrand wiederholt der Filter das nächste Randpixel" },
        { "Ignorieren", "Die äußersten Zeilen und Spalten bleiben, wie sie sind" },
    };
    for (const Tip& tip : kTips) {
        if (tip.control == control)
            return tip.text;
    }
    return nullptr;
}

const Operation* operationOfControl(std::string_view control)
{
    for (const Operation& operation : kOperations) {
        if (operation.control && control == operation.control)
            return &operation;
    }
    return nullptr;
}

const Operation* presetOperation(int index)
{
    for (const Operation& operation : kOperations) {
        if (operation.kind == OperationKind::Preset && operation.preset == index)
            return &operation;
    }
    return nullptr;
}
