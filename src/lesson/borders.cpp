/*
 * Maps each of the three border options to a fixed German sentence.
 */
#include "lesson/borders.h"

std::string borderSentence(BorderOption border)
{
    switch (border) {
    case BorderOption::Spiegeln:
        return "Fehlende Nachbarn kommen vom gegenüberliegenden Rand: über der obersten Zeile "
               "liegt die unterste, links der ersten Spalte die letzte; schräg über Eck "
               "wiederholt sich das Eckpixel.";
    case BorderOption::Erweitern:
        return "Ein fehlender Nachbar wiederholt das nächste Pixel am Bildrand.";
    case BorderOption::Ignorieren:
        return "Die äußersten Zeilen und Spalten werden nicht gefiltert und behalten ihren Wert; "
               "gerechnet wird nur im Inneren.";
    }
    // There is no default case, so compilers can warn about an enumerator left out above; a value
    // outside the three gives an empty string.
    return {};
}
