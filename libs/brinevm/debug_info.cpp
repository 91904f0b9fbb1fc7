// Variable and function names from bytecode and debug information.
#include "brinevm/debug_info.h"

#include "brinevm/gc.h"
#include "brinevm/opcodes.h"
#include "brinevm/state.h"

#include "quelvara_base/text.h"

namespace brinevm {

namespace {

// Finds names for registers and called functions by reading bytecode and debug information.
// getfuncname_raw locates the call instruction in the caller's frame and passes its register A to
// getobjname, which tries the active locals first and otherwise asks symbexec which instruction
// last set the register. Locals are matched by counting those active at pc: register 2 is the
// third one. The count stops at the first local starting after pc, so the list must be ordered by
// start_pc.
std::optional<std::string> local_name(Proto const& p, unsigned reg, std::uint64_t pc)
{
    unsigned count = 0;
    for (LocalVar const& lv : p.locals) {
        if (lv.start_pc > pc)
            break;
        if (pc < lv.end_pc) {
            ++count;
            if (count == reg + 1)
                return lv.name;
        }
    }
    return std::nullopt;
}

// Tells whether an instruction writes register A. Those listed use A otherwise or, like the
// TForLoop kinds, write other registers, which symbexec handles itself.
bool sets_a(Op op)
{
    switch (op) {
    case Op::SetGlobal: case Op::SetUpval: case Op::SetTable: case Op::Jmp: case Op::Eq: case Op::Lt: case Op::Le:
    case Op::Return: case Op::TForLoop: case Op::SetList: case Op::Close: case Op::TForLoop50: case Op::SetList50:
    case Op::SetListO50:
        return false;
    default: return true;
    }
}

} // namespace

// Only a string constant gives a name: an operand of kBitRK + 3 reads constant 3. A key held in a
// register or a constant of another type gives "?".
std::string kname(Gc const& gc, Proto const& p, unsigned c)
{
    if (is_k(c)) {
        unsigned idx = c - kBitRK;
        if (idx < p.constants.size())
            if (LuaString* s = gc.str(p.constants[idx]))
                return quelvara_base::utf8_lossy(s->bytes);
    }
    return "?";
}

// Walks forward from the start up to, but not including, lastpc and returns the instruction that
// last set reg. If none did, the function's final instruction comes back.
std::uint32_t symbexec(Proto const& p, std::uint64_t lastpc, unsigned reg)
{
    if (p.code.empty())
        return 0;
    std::uint64_t last = p.code.size() - 1;
    for (std::uint64_t pc = 0; pc < lastpc && pc < p.code.size(); ++pc) {
        std::uint32_t i = p.code[pc];
        Op op = get_op(i);
        unsigned a = get_a(i), b = get_b(i), c = get_c(i);
        if (sets_a(op) && a == reg)
            last = pc;
        switch (op) {
        case Op::LoadNil:
            if (a <= reg && reg <= b)
                last = pc;
            break;
        case Op::Self:
            // Self also writes A + 1, the object passed as first argument.
            if (reg == a + 1)
                last = pc;
            break;
        case Op::Call: case Op::TailCall:
            // A call may overwrite every register from A upwards, so older settings no longer
            // count.
            if (reg >= a)
                last = pc;
            break;
        case Op::TForLoop: case Op::TForLoop50:
            if (reg >= a + 2)
                last = pc;
            break;
        case Op::Jmp: case Op::ForLoop: case Op::ForPrep: case Op::ForLoop50: case Op::TForPrep50: {
            std::int64_t target = static_cast<std::int64_t>(pc) + 1 + get_sbx(i);
            // Only forward jumps that do not pass lastpc are followed, so the walk never goes back
            // and cannot skip its goal. At pc 4 with offset 3 the target is 8; pc becomes 7 and
            // the loop's increment makes it 8.
            if (reg != 255 && static_cast<std::int64_t>(pc) < target && target <= static_cast<std::int64_t>(lastpc))
                pc = static_cast<std::uint64_t>(target) - 1;
            break;
        }
        case Op::SetList:
            // With C of 0 the next word is data for this instruction and must not be decoded as
            // one.
            if (c == 0)
                ++pc;
            break;
        case Op::Closure: {
            unsigned bx = get_bx(i);
            // One pseudo-instruction per upvalue follows Closure; they only describe captures, so
            // they are skipped.
            if (bx < p.protos.size() && p.protos[bx])
                pc += p.protos[bx]->num_upvalues;
            break;
        }
        default: break;
        }
    }
    return p.code[last];
}

std::optional<ObjName> getobjname(Gc const& gc, Proto const& p, std::uint64_t pc, unsigned reg)
{
    for (int guard = 0; guard < 256; ++guard) {
        if (auto n = local_name(p, reg, pc))
            return ObjName { "local", *n };
        std::uint32_t i = symbexec(p, pc, reg);
        switch (get_op(i)) {
        case Op::GetGlobal: {
            unsigned bx = get_bx(i);
            if (bx < p.constants.size())
                if (LuaString* s = gc.str(p.constants[bx]))
                    return ObjName { "global", quelvara_base::utf8_lossy(s->bytes) };
            return std::nullopt;
        }
        case Op::GetTable: return ObjName { "field", kname(gc, p, get_c(i)) };
        case Op::Self: return ObjName { "method", kname(gc, p, get_c(i)) };
        case Op::GetUpval: {
            unsigned b = get_b(i);
            return ObjName { "upvalue", b < p.upvalue_names.size() ? p.upvalue_names[b] : "?" };
        }
        case Op::Move: {
            unsigned a = get_a(i), b = get_b(i);
            // A copy from a lower register takes the name of its source: a move from 2 to 5
            // restarts the search with register 2 at the same pc. As the register falls each time,
            // the search ends.
            if (b < a) {
                reg = b;
                continue;
            }
            return std::nullopt;
        }
        default: return std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<ObjName> getfuncname(LuaState const& L, std::uint64_t k)
{
    return getfuncname_raw(L.frames, k, L.stack, L.gc);
}

std::optional<ObjName> getfuncname_raw(std::span<const CallInfo> frames, std::uint64_t k, std::span<const Val> stack, Gc const& gc)
{
    if (k == 0 || k >= frames.size())
        return std::nullopt;
    // After a tail call the frame below is not the one that made the call, so its code would give
    // a wrong name.
    if (frames[k].tailcalls > 0)
        return std::nullopt;
    CallInfo const& caller = frames[k - 1];
    Closure* c = caller.func < stack.size() ? gc.closure(stack[caller.func]) : nullptr;
    if (!c || !c->is_lua || !c->proto)
        return std::nullopt;
    Proto const& p = *c->proto;
    std::uint64_t pc = caller.saved_pc;
    if (pc == 0 || pc > p.code.size())
        return std::nullopt;
    // saved_pc points past the call: with 8 saved, the call is instruction 7. This is why 0 is
    // rejected above.
    std::uint32_t i = p.code[pc - 1];
    Op op = get_op(i);
    if (op != Op::Call && op != Op::TailCall && op != Op::TForLoop)
        return std::nullopt;
    return getobjname(gc, p, pc - 1, get_a(i));
}

} // namespace brinevm
