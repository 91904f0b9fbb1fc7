// The instruction set: word layout, opcode numbers and names.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace brinevm {

// The numbers run from 0 in declaration order and are what the low six bits of an instruction word
// hold, so inserting or reordering entries changes the meaning of encoded code.
enum class Op : std::uint8_t {
    Move, LoadK, LoadBool, LoadNil, GetUpval, GetGlobal, GetTable, SetGlobal, SetUpval, SetTable,
    NewTable, Self, Add, Sub, Mul, Div, Mod, Pow, Unm, Not, Len, Concat, Jmp, Eq, Lt, Le, Test,
    TestSet, Call, TailCall, Return, ForLoop, ForPrep, TForLoop, SetList, Close, Closure, VarArg,
    ForLoop50, TForLoop50, TForPrep50, SetList50, SetListO50, NewTable50,
};

inline constexpr unsigned kNumOpcodes = 44;
inline constexpr unsigned kMaxArgBx = (1u << 18) - 1;
// Half of the Bx range, 131071, which serves as the bias of the signed operand.
inline constexpr int kMaxArgSBx = static_cast<int>(kMaxArgBx >> 1);
inline constexpr unsigned kBitRK = 256;       // B/C operand bit that selects a constant
inline constexpr unsigned kFieldsPerFlush = 50; // SETLIST batch size

// Indexed by opcode number, so its order must follow Op; a missing name would leave an empty view
// at the end.
inline constexpr std::array<std::string_view, kNumOpcodes> kOpNames = {
    "MOVE", "LOADK", "LOADBOOL", "LOADNIL", "GETUPVAL", "GETGLOBAL", "GETTABLE", "SETGLOBAL", "SETUPVAL", "SETTABLE",
    "NEWTABLE", "SELF", "ADD", "SUB", "MUL", "DIV", "MOD", "POW", "UNM", "NOT", "LEN", "CONCAT", "JMP", "EQ", "LT", "LE", "TEST",
    "TESTSET", "CALL", "TAILCALL", "RETURN", "FORLOOP", "FORPREP", "TFORLOOP", "SETLIST", "CLOSE", "CLOSURE", "VARARG",
    "FORLOOP50", "TFORLOOP50", "TFORPREP50", "SETLIST50", "SETLISTO50", "NEWTABLE50",
};

// Opcodes 44 to 63 run as MOVE.
inline Op get_op(std::uint32_t i)
{
    unsigned o = i & 0x3F;
    return o < kNumOpcodes ? static_cast<Op>(o) : Op::Move;
}
inline unsigned get_a(std::uint32_t i) { return (i >> 6) & 0xFF; }
inline unsigned get_c(std::uint32_t i) { return (i >> 14) & 0x1FF; }
inline unsigned get_b(std::uint32_t i) { return (i >> 23) & 0x1FF; }
inline unsigned get_bx(std::uint32_t i) { return i >> 14; }
// The bias is taken off again: a jump of -1 is stored as 131070 and read back as -1.
inline int get_sbx(std::uint32_t i) { return static_cast<int>(i >> 14) - kMaxArgSBx; }
inline bool is_k(unsigned x) { return (x & kBitRK) != 0; }

// Operands are not masked, so one too wide for its field spills into the next: an `a` of 256 would
// set the lowest bit of C. B sits above C in the word.
inline constexpr std::uint32_t encode_abc(Op op, unsigned a, unsigned b, unsigned c)
{
    return static_cast<std::uint32_t>(op) | (a << 6) | (c << 14) | (b << 23);
}
inline constexpr std::uint32_t encode_abx(Op op, unsigned a, unsigned bx)
{
    return static_cast<std::uint32_t>(op) | (a << 6) | (bx << 14);
}
inline constexpr std::uint32_t encode_asbx(Op op, unsigned a, int sbx)
{
    return encode_abx(op, a, static_cast<unsigned>(sbx + kMaxArgSBx));
}

// The Lua 5.1 floating-point byte: eeeeexxx.
inline std::uint64_t fb2int(unsigned x)
{
    unsigned e = (x >> 3) & 31;
    if (e == 0)
        return x;
    // For x = 19 the exponent is 2 and the mantissa 3, giving (3 + 8) << 1 = 22. The largest
    // result, 15 << 30, needs more than 32 bits.
    return static_cast<std::uint64_t>((x & 7) + 8) << (e - 1);
}

} // namespace brinevm
