// The syntax tree that the parser builds and the code generator walks.
#pragma once

#include "brinevm/compiler/token.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace brinevm::compiler::ast {

enum class BinOpr : std::uint8_t { Add, Sub, Mul, Div, Mod, Pow, Concat, Lt, Le, Gt, Ge, Eq, Ne, And, Or };
enum class UnOpr : std::uint8_t { Neg, Not, Len };

struct Expr;
struct Stat;
using ExprPtr = std::unique_ptr<Expr>;
using Block = std::vector<Stat>;

struct FuncBody {
    std::vector<std::string> params; // declared names, without an implicit self
    bool is_vararg = false;
    Block body;
    std::uint32_t line = 0;   // the introducing keyword
    std::uint32_t column = 0;
    std::uint32_t end_line = 0;
};

struct TableField {
    enum class Kind : std::uint8_t { Keyed, Named, Positional };
    Kind kind = Kind::Positional;
    ExprPtr key;      // Keyed
    std::string name; // Named
    ExprPtr value;
    Span span;
};

struct Expr {
    enum class Kind : std::uint8_t {
        Nil, True, False, Number, String, VarArg, Name, BinOp, UnOp, Index, Field, MethodCall, Call, Function, Table, Paren,
    };
    Kind kind = Kind::Nil;
    Span span;
    std::uint32_t depth = 1;       // longest chain of child nodes below, this one included
    double number = 0;             // Number
    std::string text;              // String bytes, Name, Field name, MethodCall method
    BinOpr binop = BinOpr::Add;    // BinOp
    UnOpr unop = UnOpr::Neg;       // UnOp
    ExprPtr left;                  // BinOp left, UnOp operand, Index/Field/MethodCall object, Call function, Paren inner
    ExprPtr right;                 // BinOp right, Index key
    std::vector<Expr> args;        // MethodCall and Call arguments
    std::unique_ptr<FuncBody> body; // Function
    std::vector<TableField> fields; // Table
};

struct FuncName {
    std::vector<std::string> names; // the dotted path, at least one
    std::optional<std::string> method;
    Span span;
};

struct Stat {
    enum class Kind : std::uint8_t {
        Assign, Local, Do, While, Repeat, If, ForNum, ForIn, Function, LocalFunction, Return, Break, CallStat,
    };
    Kind kind = Kind::Do;
    Span span;
    std::uint32_t end_line = 0;
    std::uint32_t in_line = 0;          // ForIn
    std::vector<Expr> targets;          // Assign
    std::vector<Expr> values;           // Assign, Local, Return, ForIn expressions
    std::vector<std::string> names;     // Local, ForIn; ForNum and LocalFunction use names[0]
    std::vector<Expr> conds;            // If; While, Repeat use conds[0]; ForNum start, limit and step
    std::vector<Block> blocks;          // If branches; every other body is blocks[0]
    std::optional<Block> else_block;    // If
    FuncName func_name;                 // Function
    std::unique_ptr<FuncBody> body;     // Function, LocalFunction
    std::optional<Expr> call;           // CallStat
};

} // namespace brinevm::compiler::ast
