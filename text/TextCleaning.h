#pragma once

#include <string>
#include <string_view>

// Cleaning of values that the tills' software expects in a plain form. All three work on
// UTF-16 code units, one at a time: a surrogate pair is two units and neither is ever changed.
namespace orv::text {

// Folds accented vowels, ç and ñ to plain letters and turns the symbols # & ' < > | § ª ² ³ ´ ¹ º
// into blanks. The result has exactly the length of the argument.
std::u16string RetiraAcentuacao(std::u16string_view str);

// The ASCII digits of the argument in order, or "0000" when it holds none.
std::u16string SoNumeros(std::u16string_view Texto);

// Every comma becomes a full stop.
std::u16string TrocaVirgula(std::u16string_view str);

// UTF-8 forms of the same, for values read from and written to the databases.
std::string RetiraAcentuacao(std::string_view utf8);
std::string SoNumeros(std::string_view utf8);
std::string TrocaVirgula(std::string_view utf8);

}  // namespace orv::text
