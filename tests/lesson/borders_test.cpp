/*
 * Gathers the sentence of each of the three border options in a set, where two alike would fall
 * together and leave fewer than three.
 */
#include "lesson/borders.h"

#include <gtest/gtest.h>
#include <set>

TEST(BorderSentence, EachOptionHasAWholeSentenceOfItsOwn)
{
    std::set<std::string> sentences;
    for (const BorderOption border :
        { BorderOption::Spiegeln, BorderOption::Erweitern, BorderOption::Ignorieren }) {
        const std::string sentence = borderSentence(border);
        ASSERT_FALSE(sentence.empty());
        EXPECT_EQ(sentence.back(), '.') << sentence;
        sentences.insert(sentence);
    }
    EXPECT_EQ(sentences.size(), 3U);
}
