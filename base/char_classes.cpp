// The class of every byte value, as the tokenizer and the literal readers test it. The
// marker bytes of replacement texts are classed too: 0x1C (the no-expand mark before a
// name) is a letter, 0x1F (the separator expansion inserts) is white space.
#include "base/char_classes.h"

namespace {
constexpr unsigned char N = 0;
constexpr unsigned char L = CHAR_LETTER;
constexpr unsigned char D = CHAR_DIGIT;
constexpr unsigned char T = CHAR_DOT;
constexpr unsigned char P = CHAR_PUNCT;
constexpr unsigned char Q = CHAR_QUOTE;
constexpr unsigned char S = CHAR_SPACE;
}  // namespace

const unsigned char char_class_table[256] = {
    //  0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F
    N, N, N, N, N, N, N, N, N, S, S, S, S, S, N, N,  // 0x00  HT LF VT FF CR
    N, N, N, N, N, N, N, N, N, N, N, N, L, N, N, S,  // 0x10  0x1C letter, 0x1F blank
    S, P, Q, P, N, P, P, Q, P, P, P, P, P, P, T, P,  // 0x20  sp ! " # $ % & ' ( ) * + , - . /
    D, D, D, D, D, D, D, D, D, D, P, P, P, P, P, P,  // 0x30  0-9 : ; < = > ?
    N, L, L, L, L, L, L, L, L, L, L, L, L, L, L, L,  // 0x40  @ A-O
    L, L, L, L, L, L, L, L, L, L, L, P, N, P, P, L,  // 0x50  P-Z [ \ ] ^ _
    N, L, L, L, L, L, L, L, L, L, L, L, L, L, L, L,  // 0x60  ` a-o
    L, L, L, L, L, L, L, L, L, L, L, P, P, P, P, N,  // 0x70  p-z { | } ~ DEL
    N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N,  // 0x80
    N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N,  // 0x90
    N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N,  // 0xA0
    N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N,  // 0xB0
    N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N,  // 0xC0
    N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N,  // 0xD0
    N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N,  // 0xE0
    N, N, N, N, N, N, N, N, N, N, N, N, N, N, N, N,  // 0xF0
};
