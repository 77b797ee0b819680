#pragma once

#include "image/bitmap.h"
#include "lesson/arbeitsblatt.h"
#include "model/model.h"
#include "ops/explain.h"
#include "ops/operation.h"
#include "ops/rank.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// "Üben": a student computes one pixel of an operation by hand and is told which of the typed
// numbers are right and, for the first wrong one, why, in one German sentence made from the
// student's own numbers. Texts are UTF-8; the faces only show them.

// What a task asks for: the 3x3 filter, a rank of the neighbourhood (median, minimum, maximum),
// or the threshold.
enum class UebungsArt { Filter, Rangfolge, Schwelle };

// One field the student fills in, and the number the operation has there.
struct Feld {
    std::string label; // "Produkt oben links", "Summe", "Quotient", "Rest", "Ergebnis"
    std::int64_t answer = 0;
};

// A value the border option did not read, and where it lies: what a student who took the
// neighbour from the wrong side would have used.
struct WrongSide {
    TPoint pixel;
    std::uint8_t value = 0;
};

// One task at one pixel and channel of the picture the operation reads.
struct Uebung {
    UebungsArt art = UebungsArt::Filter;
    TPoint pixel;
    Channel channel = Channel::Rot;
    bool amRand = false; // on the picture's edge or at a corner
    std::string heading; // "Pixel (120, 45) – im Inneren – Kanal Rot"
    // "Filter: Matrix -1 -1 -1 / -1 9 -1 / -1 -1 -1 – Faktor 1 – Rand: Spiegeln", "Median – Rand:
    // Erweitern", "Schwellenwert 128 (Otsu)"
    std::string settings;
    // The channel's neighbourhood as the operation reads it, as the worksheet shows it: a cell
    // the border option supplies is shaded with "aus (x, y)" below. The threshold reads the pixel
    // alone: `given` holds its colour then, and the table is empty.
    bool neighbourhood = true;
    Table values;
    std::string given; // "R 200  G 12  B 30 – Schwelle 128"
    std::vector<Feld> fields; // in reading order
    std::string solution; // the Pixel-Lupe's header and the channel's line

    // What the hints read.
    BorderOption border = BorderOption::Spiegeln;
    Kernel kernel {};
    std::uint16_t factor = 1;
    Rank rank = Rank::Median;
    int schwelle = 0;
    std::array<std::uint8_t, 3> colour {}; // the pixel's red, green and blue
    std::array<std::uint8_t, 9> read {}; // the nine values the operation reads
    std::array<TPoint, 9> sources {}; // where it reads them
    std::array<std::vector<WrongSide>, 9> wrongSides; // for the cells from beyond the edge
    bool unchanged = false; // "Ignorieren" keeps the pixel as it is
    // Another channel reads the same nine values (a grey picture): its result would give this
    // one away, so every channel is kept back.
    bool anderenGleich = false;
};

// Whether "Üben" poses tasks of this operation: the filter and the presets, median, minimum,
// maximum and the threshold.
bool uebbar(const Operation& operation);

// The task at `pixel` in `channel` of the operation run on `picture` (24 or 32 bits) with
// `values` (for the filter and the presets, the filter settings among them are used as given).
// Throws AppError for a pixel outside the picture or an operation that is not uebbar().
Uebung aufgabe(const TBitmap& picture, TPoint pixel, Channel channel, const Operation& operation,
    const ParameterValues& values);

// The values a task of `operation` runs with: those the model keeps, its filter settings as the
// entries are typed; false, with the entries' message, where they make no filter.
bool aufgabenWerte(
    const Model& model, const Operation& operation, ParameterValues& values, std::string& message);

// What the student typed, one per field; nullopt where the field holds no whole number.
using Antworten = std::vector<std::optional<std::int64_t>>;

struct Pruefung {
    std::vector<bool> right; // one per field
    // Why the first wrong field is wrong, from the numbers typed; "Alles richtig." when none is.
    std::string hint;
    bool allRight() const;
};

// Checks every field; fields missing from `antworten` count as empty.
Pruefung pruefen(const Uebung& uebung, const Antworten& antworten);

// The task as plain text for a printout: heading, settings, the neighbourhood with where border
// cells come from, the fields; with the solution, the Lupe's lines after it.
std::string aufgabeText(const Uebung& uebung, bool mitLoesung);

// Where the task of number `index` (from 0) of set `satz` lies on a picture of this size: the
// tasks go inner pixel, edge pixel (no corner), corner in turn, each kind a picture lacks passing
// to the next; the place along its kind and the channel come from SplitMix64 draw `index` of seed
// `satz` (zug in ops/noise.h): with r the draw, the place is r mod the count of its kind's
// pixels (in reading order) and the channel (r >> 32) mod 3. The same set gives the same tasks
// on every computer. The picture must have pixels.
struct AufgabenOrt {
    TPoint pixel;
    Channel channel = Channel::Rot;
};
AufgabenOrt aufgabenOrt(int width, int height, std::uint64_t satz, std::uint64_t index);

// What the tool windows show in place of a practice task's result.
inline constexpr const char* kVerborgen = "beim Üben verborgen";

// Whether the model's practice task hides pixel (x, y): it lies where the task is posed.
bool verborgenAn(const Model& model, int x, int y);

// `text` with each line that gives the hidden channel's arithmetic ("Rot: …", every channel's
// where the task hides them all) cut after its name: "Rot: beim Üben verborgen".
std::string verbirg(const std::string& text, const HiddenTask& hidden);

// One run of practice: the set and how far it has gone, the task posed, whether its solution is
// shown, and the tally. Nothing of it is kept beyond the run.
class Uebungslauf {
public:
    // The sets a teacher can name: those the window's field takes and the command line too.
    static constexpr std::uint64_t kErsterSatz = 1;
    static constexpr std::uint64_t kLetzterSatz = 999999999;

    std::uint64_t satz() const { return m_satz; }
    // Starts the set's sequence again from its first task; the tally stays, the task posed goes.
    void setSatz(std::uint64_t satz);
    // The place of the set's next task, which counts as drawn.
    AufgabenOrt naechsterOrt(int width, int height);
    // Poses a task; the one before is done with (one never checked nor solved is not counted).
    void stelle(Uebung uebung);
    // Replaces the task by the same one made afresh (the picture read or the settings changed):
    // counted or not, its solution shown or not, it stays.
    void aktualisiere(Uebung uebung) { m_uebung = std::move(uebung); }
    const std::optional<Uebung>& uebung() const { return m_uebung; }
    // Checks the answers; the first check counts the task, right when every field is, and so
    // does showing the solution before one, as not right.
    Pruefung pruefe(const Antworten& antworten);
    void zeigeLoesung();
    bool loesungGezeigt() const { return m_loesungGezeigt; }
    // The pixel and channel whose result the other windows keep to themselves: those of a task
    // posed whose solution is not shown; every channel where the threshold or a channel read
    // alike would tell it.
    std::optional<HiddenTask> verborgen() const;
    // "3 von 4 Aufgaben richtig, davon 1 am Rand"; "Noch keine Aufgabe geprüft." before one.
    std::string bilanz() const;

private:
    void count(bool right);

    std::uint64_t m_satz = kErsterSatz;
    std::uint64_t m_drawn = 0;
    std::optional<Uebung> m_uebung;
    bool m_counted = false;
    bool m_loesungGezeigt = false;
    int m_aufgaben = 0;
    int m_richtig = 0;
    int m_richtigAmRand = 0;
};
