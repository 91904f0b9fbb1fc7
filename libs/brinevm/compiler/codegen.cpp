// The code generator: expression descriptors, jump lists, registers, statements and expressions.
#include "brinevm/compiler/codegen.h"
#include "quelvara_base/try.h"

#include "brinevm/compiler/parser.h"
#include "brinevm/opcodes.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <fmt/format.h>
#include <unordered_map>

namespace brinevm::compiler {

using namespace ast;

namespace {

constexpr int kNoJump = -1;
constexpr unsigned kNoReg = 255;
constexpr unsigned kMaxIndexRK = 255;
constexpr int kMultRet = -1;

// ---- Expression descriptors ----

enum class EK : std::uint8_t {
    Void, Nil, True, False, Const, Num, Local, Upval, Global, Indexed, Jump, Relocable, NonReloc, Call, Vararg,
};

struct ExpDesc {
    EK k = EK::Void;
    std::uint32_t info = 0;
    std::uint32_t aux = 0;
    double nval = 0;
    int t = kNoJump; // exits when true
    int f = kNoJump; // exits when false

    static ExpDesc of(EK k, std::uint32_t info = 0)
    {
        ExpDesc e;
        e.k = k;
        e.info = info;
        return e;
    }
    bool has_jumps() const { return t != f; }
    bool is_numeral() const { return k == EK::Num && t == kNoJump && f == kNoJump; }
    bool multret() const { return k == EK::Call || k == EK::Vararg; }
};

struct UpvalDesc {
    std::string name;
    bool in_stack = false;
    std::uint8_t index = 0;
};

struct BlockContext {
    int break_list = kNoJump;
    unsigned nactive = 0;
    bool has_upval = false;
    bool breakable = false;
};

struct FuncState {
    ProtoRef proto;
    std::vector<UpvalDesc> upvalues;
    std::vector<std::uint16_t> active_locals;
    std::vector<BlockContext> blocks;
    std::optional<std::uint32_t> nil_constant;
    std::unordered_map<std::string, std::uint32_t> constant_map; // kind byte + bytes
    int pending_jumps = kNoJump;
    int last_target = -1;
    unsigned free_reg = 0;
    unsigned nactive = 0;
};

// Instruction field setters.
void set_a(std::uint32_t& i, unsigned a) { i = (i & ~(0xFFu << 6)) | (a << 6); }
void set_b(std::uint32_t& i, unsigned b) { i = (i & ~(0x1FFu << 23)) | (b << 23); }
void set_c(std::uint32_t& i, unsigned c) { i = (i & ~(0x1FFu << 14)) | (c << 14); }
void set_sbx(std::uint32_t& i, int sbx) { i = (i & 0x3FFFu) | (static_cast<std::uint32_t>(sbx + kMaxArgSBx) << 14); }
void set_op(std::uint32_t& i, Op op) { i = (i & ~0x3Fu) | static_cast<std::uint32_t>(op); }

// The Lua 5.1 floating-point byte of a count.
unsigned int2fb(unsigned x)
{
    unsigned e = 0;
    while (x >= 16) {
        x = (x + 1) >> 1;
        ++e;
    }
    if (x < 8)
        return x;
    return ((e + 1) << 3) | (x - 8);
}

class Compiler {
public:
    Compiler(std::string chunk_name, bool lua50_loops)
        : m_chunk_name(std::move(chunk_name))
        , m_lua50(lua50_loops)
    {
    }

    LuaResult<ProtoRef> compile_main(Block const& chunk)
    {
        open_function(0);
        fs().proto->is_vararg = kVarargIsVararg;
        QUELVARA_TRY(compile_block(chunk));
        return close_function();
    }

private:
    // ---- State ----

    FuncState& fs() { return m_states.back(); }
    Proto& proto() { return *fs().proto; }
    std::vector<std::uint32_t>& code() { return proto().code; }
    int pc() { return static_cast<int>(code().size()); }

    LuaError error(std::string message, std::optional<std::uint32_t> line = std::nullopt) const
    {
        SyntaxError e;
        e.chunk_name = m_chunk_name;
        e.line = line ? *line : m_line;
        e.message = std::move(message);
        return LuaError::syn(std::move(e));
    }

    void open_function(std::uint32_t line)
    {
        FuncState f;
        f.proto = Proto::make(m_chunk_name);
        f.proto->line_defined = line;
        f.proto->max_stack = 2;
        m_states.push_back(std::move(f));
    }

    ProtoRef close_function()
    {
        end_locals(0);
        emit_abc(Op::Return, 0, 1, 0);
        FuncState f = std::move(m_states.back());
        m_states.pop_back();
        m_closed_upvalues = f.upvalues;
        for (auto const& u : f.upvalues)
            f.proto->upvalue_names.push_back(u.name);
        f.proto->num_upvalues = static_cast<std::uint8_t>(f.upvalues.size());
        return f.proto;
    }

    // ---- Emission ----

    int emit(std::uint32_t word)
    {
        discharge_pending();
        code().push_back(word);
        proto().lineinfo.push_back(m_line);
        return pc() - 1;
    }
    int emit_abc(Op op, unsigned a, unsigned b, unsigned c) { return emit(encode_abc(op, a, b, c)); }
    int emit_abx(Op op, unsigned a, unsigned bx) { return emit(encode_abx(op, a, bx)); }
    int emit_asbx(Op op, unsigned a, int sbx) { return emit(encode_asbx(op, a, sbx)); }
    void fix_line(std::uint32_t line) { proto().lineinfo.back() = line; }

    int emit_jump()
    {
        int pending = fs().pending_jumps;
        fs().pending_jumps = kNoJump;
        int j = emit_asbx(Op::Jmp, 0, kNoJump);
        concat_jumps(j, pending);
        return j;
    }

    int cond_jump(Op op, unsigned a, unsigned b, unsigned c)
    {
        emit_abc(op, a, b, c);
        return emit_jump();
    }

    int get_label()
    {
        fs().last_target = pc();
        return pc();
    }

    // ---- Jump lists ----

    int get_jump(int at)
    {
        int offset = get_sbx(code()[static_cast<std::size_t>(at)]);
        return offset == kNoJump ? kNoJump : at + 1 + offset;
    }

    void fix_jump(int at, int dest) { set_sbx(code()[static_cast<std::size_t>(at)], dest - (at + 1)); }

    std::uint32_t& jump_control(int at)
    {
        if (at >= 1) {
            std::uint32_t& prev = code()[static_cast<std::size_t>(at - 1)];
            switch (get_op(prev)) {
            case Op::Eq: case Op::Lt: case Op::Le: case Op::Test: case Op::TestSet: return prev;
            default: break;
            }
        }
        return code()[static_cast<std::size_t>(at)];
    }

    bool need_value(int list)
    {
        for (; list != kNoJump; list = get_jump(list))
            if (get_op(jump_control(list)) != Op::TestSet)
                return true;
        return false;
    }

    bool patch_test_reg(int node, unsigned reg)
    {
        std::uint32_t& i = jump_control(node);
        if (get_op(i) != Op::TestSet)
            return false;
        if (reg != kNoReg && reg != get_b(i))
            set_a(i, reg);
        else
            i = encode_abc(Op::Test, get_b(i), 0, get_c(i));
        return true;
    }

    void remove_values(int list)
    {
        for (; list != kNoJump; list = get_jump(list))
            patch_test_reg(list, kNoReg);
    }

    void patch_list_aux(int list, int vtarget, unsigned reg, int dtarget)
    {
        while (list != kNoJump) {
            int next = get_jump(list);
            if (patch_test_reg(list, reg))
                fix_jump(list, vtarget);
            else
                fix_jump(list, dtarget);
            list = next;
        }
    }

    void discharge_pending()
    {
        int list = fs().pending_jumps;
        fs().pending_jumps = kNoJump;
        patch_list_aux(list, pc(), kNoReg, pc());
    }

    void patch_list(int list, int target)
    {
        if (target == pc())
            patch_to_here(list);
        else
            patch_list_aux(list, target, kNoReg, target);
    }

    void patch_to_here(int list)
    {
        get_label();
        concat_jumps(fs().pending_jumps, list);
    }

    void concat_jumps(int& l1, int l2)
    {
        if (l2 == kNoJump)
            return;
        if (l1 == kNoJump) {
            l1 = l2;
            return;
        }
        int list = l1;
        int next;
        while ((next = get_jump(list)) != kNoJump)
            list = next;
        fix_jump(list, l2);
    }

    // ---- Registers ----

    LuaResult<> check_stack(unsigned n)
    {
        unsigned newstack = fs().free_reg + n;
        if (newstack > kMaxRegisters)
            return std::unexpected(error("function or expression too complex"));
        if (newstack > proto().max_stack)
            proto().max_stack = static_cast<std::uint8_t>(newstack);
        return {};
    }

    LuaResult<> reserve_regs(unsigned n)
    {
        QUELVARA_TRY(check_stack(n));
        fs().free_reg += n;
        return {};
    }

    void free_reg(std::uint32_t reg)
    {
        if (reg < kBitRK && reg >= fs().nactive && fs().free_reg > 0 && reg == fs().free_reg - 1)
            --fs().free_reg;
    }

    void free_exp(ExpDesc const& e)
    {
        if (e.k == EK::NonReloc)
            free_reg(e.info);
    }

    // ---- Constants ----

    LuaResult<std::uint32_t> add_constant(std::string key, Val v)
    {
        auto it = fs().constant_map.find(key);
        if (it != fs().constant_map.end())
            return it->second;
        if (proto().constants.size() >= kMaxConstants)
            return std::unexpected(error("constant table overflow"));
        auto idx = static_cast<std::uint32_t>(proto().constants.size());
        proto().constants.push_back(v);
        fs().constant_map.emplace(std::move(key), idx);
        return idx;
    }

    LuaResult<std::uint32_t> number_constant(double n)
    {
        std::uint64_t bits;
        std::memcpy(&bits, &n, 8);
        std::string key(1, 'n');
        key.append(reinterpret_cast<char const*>(&bits), 8);
        return add_constant(std::move(key), Val::number(n));
    }

    LuaResult<std::uint32_t> bool_constant(bool b) { return add_constant(b ? "bt" : "bf", Val::boolean(b)); }

    LuaResult<std::uint32_t> string_constant(std::string const& bytes)
    {
        std::string key = "s" + bytes;
        auto it = fs().constant_map.find(key);
        if (it != fs().constant_map.end())
            return it->second;
        auto idx = add_constant(std::move(key), Val());
        if (idx)
            proto().pending_strings.emplace_back(*idx, bytes);
        return idx;
    }

    LuaResult<std::uint32_t> nil_constant()
    {
        if (fs().nil_constant)
            return *fs().nil_constant;
        if (proto().constants.size() >= kMaxConstants)
            return std::unexpected(error("constant table overflow"));
        auto idx = static_cast<std::uint32_t>(proto().constants.size());
        proto().constants.push_back(Val());
        fs().nil_constant = idx;
        return idx;
    }

    // ---- Locals, blocks and upvalues ----

    LuaResult<> new_local(std::string name)
    {
        if (fs().active_locals.size() >= kMaxLocals)
            return std::unexpected(error("too many local variables"));
        proto().locals.push_back(LocalVar { std::move(name), 0, 0 });
        fs().active_locals.push_back(static_cast<std::uint16_t>(proto().locals.size() - 1));
        return {};
    }

    LocalVar& local_at(unsigned reg) { return proto().locals[fs().active_locals[reg]]; }

    void activate_locals(unsigned n)
    {
        fs().nactive += n;
        for (unsigned i = n; i > 0; --i)
            local_at(fs().nactive - i).start_pc = static_cast<std::uint32_t>(pc());
    }

    void end_locals(unsigned level)
    {
        while (fs().nactive > level) {
            if (fs().active_locals.empty()) {
                fs().nactive = level;
                break;
            }
            --fs().nactive;
            proto().locals[fs().active_locals.back()].end_pc = static_cast<std::uint32_t>(pc());
            fs().active_locals.pop_back();
        }
    }

    void enter_block(bool breakable)
    {
        fs().blocks.push_back(BlockContext { kNoJump, fs().nactive, false, breakable });
    }

    void leave_block()
    {
        BlockContext bl = fs().blocks.back();
        fs().blocks.pop_back();
        end_locals(bl.nactive);
        if (bl.has_upval)
            emit_abc(Op::Close, bl.nactive, 0, 0);
        fs().free_reg = fs().nactive;
        patch_to_here(bl.break_list);
    }

    LuaResult<> compile_block_scoped(Block const& b)
    {
        enter_block(false);
        QUELVARA_TRY(compile_block(b));
        leave_block();
        return {};
    }

    std::optional<unsigned> search_local(FuncState& f, std::string const& name)
    {
        for (unsigned i = f.nactive; i-- > 0;)
            if (f.proto->locals[f.active_locals[i]].name == name)
                return i;
        return std::nullopt;
    }

    static void mark_upval(FuncState& f, unsigned level)
    {
        for (std::size_t i = f.blocks.size(); i-- > 0;) {
            if (f.blocks[i].nactive <= level) {
                f.blocks[i].has_upval = true;
                return;
            }
        }
    }

    LuaResult<std::uint32_t> add_upvalue(std::size_t fi, std::string const& name, bool in_stack, unsigned index)
    {
        FuncState& f = m_states[fi];
        for (std::size_t i = 0; i < f.upvalues.size(); ++i)
            if (f.upvalues[i].in_stack == in_stack && f.upvalues[i].index == index)
                return static_cast<std::uint32_t>(i);
        if (f.upvalues.size() >= kMaxUpvalues)
            return std::unexpected(error("too many upvalues"));
        f.upvalues.push_back(UpvalDesc { name, in_stack, static_cast<std::uint8_t>(index) });
        f.proto->num_upvalues = static_cast<std::uint8_t>(f.upvalues.size());
        return static_cast<std::uint32_t>(f.upvalues.size() - 1);
    }

    // Resolves a name in function fi: local (register), upvalue (index), or global.
    LuaResult<ExpDesc> resolve_in(std::size_t fi, std::string const& name, bool base)
    {
        FuncState& f = m_states[fi];
        if (auto r = search_local(f, name)) {
            if (!base)
                mark_upval(f, *r);
            return ExpDesc::of(EK::Local, *r);
        }
        if (fi == 0)
            return ExpDesc::of(EK::Global);
        auto outer = resolve_in(fi - 1, name, false);
        if (!outer || outer->k == EK::Global)
            return outer;
        auto idx = add_upvalue(fi, name, outer->k == EK::Local, outer->info);
        if (!idx)
            return std::unexpected(idx.error());
        return ExpDesc::of(EK::Upval, *idx);
    }

    LuaResult<ExpDesc> resolve_var(std::string const& name)
    {
        auto e = resolve_in(m_states.size() - 1, name, true);
        if (e && e->k == EK::Global) {
            auto k = string_constant(name);
            if (!k)
                return std::unexpected(k.error());
            e->info = *k;
        }
        return e;
    }

    // ---- Descriptors to registers ----

    std::uint32_t& instr(ExpDesc const& e) { return code()[e.info]; }

    void load_nil(unsigned from, unsigned n)
    {
        if (pc() > fs().last_target) {
            if (pc() == 0) {
                if (from >= fs().nactive)
                    return;
            } else {
                std::uint32_t& prev = code().back();
                if (get_op(prev) == Op::LoadNil) {
                    unsigned pfrom = get_a(prev), pto = get_b(prev);
                    if (pfrom <= from && from <= pto + 1) {
                        if (from + n - 1 > pto)
                            set_b(prev, from + n - 1);
                        return;
                    }
                }
            }
        }
        emit_abc(Op::LoadNil, from, from + n - 1, 0);
    }

    void set_returns(ExpDesc& e, int nresults)
    {
        if (e.k == EK::Call) {
            set_c(instr(e), static_cast<unsigned>(nresults + 1));
        } else if (e.k == EK::Vararg) {
            set_b(instr(e), static_cast<unsigned>(nresults + 1));
            set_a(instr(e), fs().free_reg);
        }
    }

    LuaResult<> set_multret(ExpDesc& e)
    {
        set_returns(e, kMultRet);
        if (e.k == EK::Vararg)
            return reserve_regs(1);
        return {};
    }

    void set_one_ret(ExpDesc& e)
    {
        if (e.k == EK::Call) {
            e.k = EK::NonReloc;
            e.info = get_a(instr(e));
        } else if (e.k == EK::Vararg) {
            set_b(instr(e), 2);
            e.k = EK::Relocable;
        }
    }

    void discharge_vars(ExpDesc& e)
    {
        switch (e.k) {
        case EK::Local: e.k = EK::NonReloc; break;
        case EK::Upval:
            e.info = static_cast<std::uint32_t>(emit_abc(Op::GetUpval, 0, e.info, 0));
            e.k = EK::Relocable;
            break;
        case EK::Global:
            e.info = static_cast<std::uint32_t>(emit_abx(Op::GetGlobal, 0, e.info));
            e.k = EK::Relocable;
            break;
        case EK::Indexed:
            free_reg(e.aux);
            free_reg(e.info);
            e.info = static_cast<std::uint32_t>(emit_abc(Op::GetTable, 0, e.info, e.aux));
            e.k = EK::Relocable;
            break;
        case EK::Vararg:
        case EK::Call: set_one_ret(e); break;
        default: break;
        }
    }

    LuaResult<> discharge2reg(ExpDesc& e, unsigned reg)
    {
        discharge_vars(e);
        switch (e.k) {
        case EK::Nil: load_nil(reg, 1); break;
        case EK::False:
        case EK::True: emit_abc(Op::LoadBool, reg, e.k == EK::True ? 1 : 0, 0); break;
        case EK::Const: emit_abx(Op::LoadK, reg, e.info); break;
        case EK::Num: {
            auto k = number_constant(e.nval);
            if (!k)
                return std::unexpected(k.error());
            emit_abx(Op::LoadK, reg, *k);
            break;
        }
        case EK::Relocable: set_a(instr(e), reg); break;
        case EK::NonReloc:
            if (reg != e.info)
                emit_abc(Op::Move, reg, e.info, 0);
            break;
        default: return {};
        }
        e.info = reg;
        e.k = EK::NonReloc;
        return {};
    }

    LuaResult<> discharge2anyreg(ExpDesc& e)
    {
        if (e.k != EK::NonReloc) {
            QUELVARA_TRY(reserve_regs(1));
            QUELVARA_TRY(discharge2reg(e, fs().free_reg - 1));
        }
        return {};
    }

    int code_label(unsigned a, unsigned b, unsigned jump)
    {
        get_label();
        return emit_abc(Op::LoadBool, a, b, jump);
    }

    LuaResult<> exp2reg(ExpDesc& e, unsigned reg)
    {
        QUELVARA_TRY(discharge2reg(e, reg));
        if (e.k == EK::Jump)
            concat_jumps(e.t, static_cast<int>(e.info));
        if (e.has_jumps()) {
            int p_f = kNoJump, p_t = kNoJump;
            if (need_value(e.t) || need_value(e.f)) {
                int fj = e.k == EK::Jump ? kNoJump : emit_jump();
                p_f = code_label(reg, 0, 1);
                p_t = code_label(reg, 1, 0);
                patch_to_here(fj);
            }
            int final = get_label();
            patch_list_aux(e.f, final, reg, p_f);
            patch_list_aux(e.t, final, reg, p_t);
        }
        e.f = e.t = kNoJump;
        e.info = reg;
        e.k = EK::NonReloc;
        return {};
    }

    LuaResult<> exp2nextreg(ExpDesc& e)
    {
        discharge_vars(e);
        free_exp(e);
        QUELVARA_TRY(reserve_regs(1));
        return exp2reg(e, fs().free_reg - 1);
    }

    LuaResult<unsigned> exp2anyreg(ExpDesc& e)
    {
        discharge_vars(e);
        if (e.k == EK::NonReloc) {
            if (!e.has_jumps())
                return e.info;
            if (e.info >= fs().nactive) {
                QUELVARA_TRY(exp2reg(e, e.info));
                return e.info;
            }
        }
        QUELVARA_TRY(exp2nextreg(e));
        return e.info;
    }

    LuaResult<> exp2val(ExpDesc& e)
    {
        if (e.has_jumps()) {
            QUELVARA_TRY(exp2anyreg(e));
            return {};
        }
        discharge_vars(e);
        return {};
    }

    LuaResult<unsigned> exp2rk(ExpDesc& e)
    {
        QUELVARA_TRY(exp2val(e));
        switch (e.k) {
        case EK::Num:
        case EK::True:
        case EK::False:
        case EK::Nil:
            if (proto().constants.size() <= kMaxIndexRK) {
                LuaResult<std::uint32_t> k = e.k == EK::Nil ? nil_constant()
                    : e.k == EK::Num                        ? number_constant(e.nval)
                                                            : bool_constant(e.k == EK::True);
                if (!k)
                    return std::unexpected(k.error());
                e.info = *k;
                e.k = EK::Const;
                return e.info | kBitRK;
            }
            break;
        case EK::Const:
            if (e.info <= kMaxIndexRK)
                return e.info | kBitRK;
            break;
        default: break;
        }
        return exp2anyreg(e);
    }

    LuaResult<> store_var(ExpDesc const& var, ExpDesc& ex)
    {
        switch (var.k) {
        case EK::Local:
            free_exp(ex);
            return exp2reg(ex, var.info);
        case EK::Upval: {
            auto e = exp2anyreg(ex);
            if (!e)
                return std::unexpected(e.error());
            emit_abc(Op::SetUpval, *e, var.info, 0);
            break;
        }
        case EK::Global: {
            auto e = exp2anyreg(ex);
            if (!e)
                return std::unexpected(e.error());
            emit_abx(Op::SetGlobal, *e, var.info);
            break;
        }
        case EK::Indexed: {
            auto e = exp2rk(ex);
            if (!e)
                return std::unexpected(e.error());
            emit_abc(Op::SetTable, var.info, var.aux, *e);
            break;
        }
        default: return std::unexpected(error("invalid assignment target"));
        }
        free_exp(ex);
        return {};
    }

    LuaResult<> code_self(ExpDesc& e, ExpDesc& key)
    {
        QUELVARA_TRY(exp2anyreg(e));
        free_exp(e);
        unsigned func = fs().free_reg;
        QUELVARA_TRY(reserve_regs(2));
        auto k = exp2rk(key);
        if (!k)
            return std::unexpected(k.error());
        emit_abc(Op::Self, func, e.info, *k);
        free_exp(key);
        e.info = func;
        e.k = EK::NonReloc;
        return {};
    }

    void invert_jump(ExpDesc& e)
    {
        std::uint32_t& i = jump_control(static_cast<int>(e.info));
        set_a(i, get_a(i) == 0 ? 1 : 0);
    }

    LuaResult<int> jump_on_cond(ExpDesc& e, unsigned cond)
    {
        if (e.k == EK::Relocable) {
            std::uint32_t ie = instr(e);
            if (get_op(ie) == Op::Not) {
                code().pop_back();
                proto().lineinfo.pop_back();
                return cond_jump(Op::Test, get_b(ie), 0, cond ? 0 : 1);
            }
        }
        QUELVARA_TRY(discharge2anyreg(e));
        free_exp(e);
        return cond_jump(Op::TestSet, kNoReg, e.info, cond);
    }

    LuaResult<> go_if_true(ExpDesc& e)
    {
        int j;
        discharge_vars(e);
        switch (e.k) {
        case EK::Const:
        case EK::Num:
        case EK::True: j = kNoJump; break;
        case EK::False: j = emit_jump(); break;
        case EK::Jump:
            invert_jump(e);
            j = static_cast<int>(e.info);
            break;
        default: {
            auto r = jump_on_cond(e, 0);
            if (!r)
                return std::unexpected(r.error());
            j = *r;
        }
        }
        concat_jumps(e.f, j);
        patch_to_here(e.t);
        e.t = kNoJump;
        return {};
    }

    LuaResult<> go_if_false(ExpDesc& e)
    {
        int j;
        discharge_vars(e);
        switch (e.k) {
        case EK::Nil:
        case EK::False: j = kNoJump; break;
        case EK::True: j = emit_jump(); break;
        case EK::Jump: j = static_cast<int>(e.info); break;
        default: {
            auto r = jump_on_cond(e, 1);
            if (!r)
                return std::unexpected(r.error());
            j = *r;
        }
        }
        concat_jumps(e.t, j);
        patch_to_here(e.f);
        e.f = kNoJump;
        return {};
    }

    LuaResult<> code_not(ExpDesc& e)
    {
        discharge_vars(e);
        switch (e.k) {
        case EK::Nil:
        case EK::False: e.k = EK::True; break;
        case EK::Const:
        case EK::Num:
        case EK::True: e.k = EK::False; break;
        case EK::Jump: invert_jump(e); break;
        case EK::Relocable:
        case EK::NonReloc:
            QUELVARA_TRY(discharge2anyreg(e));
            free_exp(e);
            e.info = static_cast<std::uint32_t>(emit_abc(Op::Not, 0, e.info, 0));
            e.k = EK::Relocable;
            break;
        default: break;
        }
        std::swap(e.t, e.f);
        remove_values(e.f);
        remove_values(e.t);
        return {};
    }

    static bool fold(Op op, ExpDesc& e1, ExpDesc const& e2)
    {
        if (!e1.is_numeral() || !e2.is_numeral())
            return false;
        double v1 = e1.nval, v2 = e2.nval, r;
        switch (op) {
        case Op::Add: r = v1 + v2; break;
        case Op::Sub: r = v1 - v2; break;
        case Op::Mul: r = v1 * v2; break;
        case Op::Div:
            if (v2 == 0)
                return false;
            r = v1 / v2;
            break;
        case Op::Mod:
            if (v2 == 0)
                return false;
            r = v1 - std::floor(v1 / v2) * v2;
            break;
        case Op::Pow: r = std::pow(v1, v2); break;
        case Op::Unm: r = -v1; break;
        default: return false;
        }
        if (std::isnan(r))
            return false;
        e1.nval = r;
        return true;
    }

    LuaResult<> code_arith(Op op, ExpDesc& e1, ExpDesc& e2)
    {
        if (fold(op, e1, e2))
            return {};
        unsigned o2 = 0;
        if (op != Op::Unm && op != Op::Len) {
            auto r = exp2rk(e2);
            if (!r)
                return std::unexpected(r.error());
            o2 = *r;
        }
        auto r1 = exp2rk(e1);
        if (!r1)
            return std::unexpected(r1.error());
        unsigned o1 = *r1;
        if (o1 > o2) {
            free_exp(e1);
            free_exp(e2);
        } else {
            free_exp(e2);
            free_exp(e1);
        }
        e1.info = static_cast<std::uint32_t>(emit_abc(op, 0, o1, o2));
        e1.k = EK::Relocable;
        return {};
    }

    LuaResult<> code_comp(Op op, unsigned cond, ExpDesc& e1, ExpDesc& e2)
    {
        auto r1 = exp2rk(e1);
        if (!r1)
            return std::unexpected(r1.error());
        auto r2 = exp2rk(e2);
        if (!r2)
            return std::unexpected(r2.error());
        unsigned o1 = *r1, o2 = *r2;
        free_exp(e2);
        free_exp(e1);
        if (cond == 0 && op != Op::Eq) {
            std::swap(o1, o2);
            cond = 1;
        }
        e1.info = static_cast<std::uint32_t>(cond_jump(op, cond, o1, o2));
        e1.k = EK::Jump;
        return {};
    }

    // ---- Expressions ----

    LuaResult<ExpDesc> compile_expr(Expr const& x)
    {
        m_line = x.span.line;
        switch (x.kind) {
        case Expr::Kind::Nil: return ExpDesc::of(EK::Nil);
        case Expr::Kind::True: return ExpDesc::of(EK::True);
        case Expr::Kind::False: return ExpDesc::of(EK::False);
        case Expr::Kind::Number: {
            ExpDesc e = ExpDesc::of(EK::Num);
            e.nval = x.number;
            return e;
        }
        case Expr::Kind::String: {
            auto k = string_constant(x.text);
            if (!k)
                return std::unexpected(k.error());
            return ExpDesc::of(EK::Const, *k);
        }
        case Expr::Kind::VarArg:
            proto().is_vararg &= static_cast<std::uint8_t>(~kVarargNeedsArg);
            return ExpDesc::of(EK::Vararg, static_cast<std::uint32_t>(emit_abc(Op::VarArg, 0, 1, 0)));
        case Expr::Kind::Name: return resolve_var(x.text);
        case Expr::Kind::BinOp: return compile_binop(x);
        case Expr::Kind::UnOp: return compile_unop(x);
        case Expr::Kind::Index: {
            auto e = compile_expr(*x.left);
            if (!e)
                return e;
            QUELVARA_TRY(exp2anyreg(*e));
            auto key = compile_expr(*x.right);
            if (!key)
                return key;
            QUELVARA_TRY(exp2val(*key));
            auto k = exp2rk(*key);
            if (!k)
                return std::unexpected(k.error());
            e->aux = *k;
            e->k = EK::Indexed;
            return e;
        }
        case Expr::Kind::Field: {
            auto e = compile_expr(*x.left);
            if (!e)
                return e;
            QUELVARA_TRY(exp2anyreg(*e));
            auto sk = string_constant(x.text);
            if (!sk)
                return std::unexpected(sk.error());
            ExpDesc key = ExpDesc::of(EK::Const, *sk);
            auto k = exp2rk(key);
            if (!k)
                return std::unexpected(k.error());
            e->aux = *k;
            e->k = EK::Indexed;
            return e;
        }
        case Expr::Kind::MethodCall: {
            auto e = compile_expr(*x.left);
            if (!e)
                return e;
            auto sk = string_constant(x.text);
            if (!sk)
                return std::unexpected(sk.error());
            ExpDesc key = ExpDesc::of(EK::Const, *sk);
            QUELVARA_TRY(code_self(*e, key));
            QUELVARA_TRY(compile_funcargs(*e, x.args, m_line));
            return e;
        }
        case Expr::Kind::Call: {
            auto e = compile_expr(*x.left);
            if (!e)
                return e;
            QUELVARA_TRY(exp2nextreg(*e));
            QUELVARA_TRY(compile_funcargs(*e, x.args, m_line));
            return e;
        }
        case Expr::Kind::Function: return compile_funcbody(*x.body, false, x.span.line);
        case Expr::Kind::Table: return compile_table(x);
        case Expr::Kind::Paren: {
            auto e = compile_expr(*x.left);
            if (!e)
                return e;
            discharge_vars(*e);
            return e;
        }
        }
        return ExpDesc::of(EK::Void);
    }

    LuaResult<ExpDesc> compile_binop(Expr const& x)
    {
        auto e1 = compile_expr(*x.left);
        if (!e1)
            return e1;
        BinOpr op = x.binop;
        switch (op) {
        case BinOpr::And: QUELVARA_TRY(go_if_true(*e1)); break;
        case BinOpr::Or: QUELVARA_TRY(go_if_false(*e1)); break;
        case BinOpr::Concat: QUELVARA_TRY(exp2nextreg(*e1)); break;
        case BinOpr::Add: case BinOpr::Sub: case BinOpr::Mul: case BinOpr::Div: case BinOpr::Mod: case BinOpr::Pow:
            if (!e1->is_numeral())
                QUELVARA_TRY(exp2rk(*e1));
            break;
        default: QUELVARA_TRY(exp2rk(*e1)); break;
        }
        auto e2 = compile_expr(*x.right);
        if (!e2)
            return e2;
        switch (op) {
        case BinOpr::And:
            discharge_vars(*e2);
            concat_jumps(e2->f, e1->f);
            return e2;
        case BinOpr::Or:
            discharge_vars(*e2);
            concat_jumps(e2->t, e1->t);
            return e2;
        case BinOpr::Concat:
            QUELVARA_TRY(exp2val(*e2));
            if (e2->k == EK::Relocable && get_op(instr(*e2)) == Op::Concat) {
                free_exp(*e1);
                set_b(instr(*e2), e1->info);
                e1->k = EK::Relocable;
                e1->info = e2->info;
            } else {
                QUELVARA_TRY(exp2nextreg(*e2));
                QUELVARA_TRY(code_arith(Op::Concat, *e1, *e2));
            }
            return e1;
        case BinOpr::Add: QUELVARA_TRY(code_arith(Op::Add, *e1, *e2)); return e1;
        case BinOpr::Sub: QUELVARA_TRY(code_arith(Op::Sub, *e1, *e2)); return e1;
        case BinOpr::Mul: QUELVARA_TRY(code_arith(Op::Mul, *e1, *e2)); return e1;
        case BinOpr::Div: QUELVARA_TRY(code_arith(Op::Div, *e1, *e2)); return e1;
        case BinOpr::Mod: QUELVARA_TRY(code_arith(Op::Mod, *e1, *e2)); return e1;
        case BinOpr::Pow: QUELVARA_TRY(code_arith(Op::Pow, *e1, *e2)); return e1;
        case BinOpr::Eq: QUELVARA_TRY(code_comp(Op::Eq, 1, *e1, *e2)); return e1;
        case BinOpr::Ne: QUELVARA_TRY(code_comp(Op::Eq, 0, *e1, *e2)); return e1;
        case BinOpr::Lt: QUELVARA_TRY(code_comp(Op::Lt, 1, *e1, *e2)); return e1;
        case BinOpr::Le: QUELVARA_TRY(code_comp(Op::Le, 1, *e1, *e2)); return e1;
        case BinOpr::Gt: QUELVARA_TRY(code_comp(Op::Lt, 0, *e1, *e2)); return e1;
        case BinOpr::Ge: QUELVARA_TRY(code_comp(Op::Le, 0, *e1, *e2)); return e1;
        }
        return e1;
    }

    LuaResult<ExpDesc> compile_unop(Expr const& x)
    {
        auto e = compile_expr(*x.left);
        if (!e)
            return e;
        ExpDesc zero = ExpDesc::of(EK::Num);
        switch (x.unop) {
        case UnOpr::Neg:
            if (!e->is_numeral())
                QUELVARA_TRY(exp2anyreg(*e));
            QUELVARA_TRY(code_arith(Op::Unm, *e, zero));
            break;
        case UnOpr::Not: QUELVARA_TRY(code_not(*e)); break;
        case UnOpr::Len:
            QUELVARA_TRY(exp2anyreg(*e));
            QUELVARA_TRY(code_arith(Op::Len, *e, zero));
            break;
        }
        return e;
    }

    // Compiles a list; all but the last value go to consecutive registers.
    LuaResult<std::pair<ExpDesc, unsigned>> compile_exprlist(std::vector<Expr> const& list)
    {
        if (list.empty())
            return std::pair { ExpDesc::of(EK::Void), 0u };
        ExpDesc e;
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (i > 0)
                QUELVARA_TRY(exp2nextreg(e));
            auto r = compile_expr(list[i]);
            if (!r)
                return std::unexpected(r.error());
            e = *r;
        }
        return std::pair { e, static_cast<unsigned>(list.size()) };
    }

    LuaResult<> compile_funcargs(ExpDesc& f, std::vector<Expr> const& args, std::uint32_t line)
    {
        unsigned base = f.info;
        ExpDesc a = ExpDesc::of(EK::Void);
        if (!args.empty()) {
            auto r = compile_exprlist(args);
            if (!r)
                return std::unexpected(r.error());
            a = r->first;
            if (a.multret())
                QUELVARA_TRY(set_multret(a));
        }
        int nparams;
        if (a.multret()) {
            nparams = kMultRet;
        } else {
            if (a.k != EK::Void)
                QUELVARA_TRY(exp2nextreg(a));
            nparams = static_cast<int>(fs().free_reg) - static_cast<int>(base + 1);
        }
        f.info = static_cast<std::uint32_t>(emit_abc(Op::Call, base, static_cast<unsigned>(nparams + 1), 2));
        f.k = EK::Call;
        fix_line(line);
        fs().free_reg = base + 1;
        return {};
    }

    LuaResult<> code_setlist(unsigned base, unsigned nelems, int tostore)
    {
        unsigned c = (nelems - 1) / kFieldsPerFlush + 1;
        unsigned b = tostore == kMultRet ? 0 : static_cast<unsigned>(tostore);
        if (c <= 511) {
            emit_abc(Op::SetList, base, b, c);
        } else {
            emit_abc(Op::SetList, base, b, 0);
            code().push_back(c);
            proto().lineinfo.push_back(m_line);
        }
        fs().free_reg = base + 1;
        return {};
    }

    LuaResult<ExpDesc> compile_table(Expr const& x)
    {
        int at = emit_abc(Op::NewTable, 0, 0, 0);
        ExpDesc t = ExpDesc::of(EK::Relocable, static_cast<std::uint32_t>(at));
        QUELVARA_TRY(exp2nextreg(t));
        unsigned na = 0, nh = 0, tostore = 0;
        ExpDesc pending = ExpDesc::of(EK::Void);
        auto close_list_field = [&]() -> LuaResult<> {
            if (pending.k == EK::Void)
                return {};
            QUELVARA_TRY(exp2nextreg(pending));
            pending = ExpDesc::of(EK::Void);
            if (tostore == kFieldsPerFlush) {
                QUELVARA_TRY(code_setlist(t.info, na, static_cast<int>(tostore)));
                tostore = 0;
            }
            return {};
        };
        for (auto const& f : x.fields) {
            QUELVARA_TRY(close_list_field());
            if (f.kind == TableField::Kind::Positional) {
                auto v = compile_expr(*f.value);
                if (!v)
                    return v;
                pending = *v;
                ++na;
                ++tostore;
                continue;
            }
            unsigned reg = fs().free_reg;
            ExpDesc key;
            if (f.kind == TableField::Kind::Named) {
                auto sk = string_constant(f.name);
                if (!sk)
                    return std::unexpected(sk.error());
                key = ExpDesc::of(EK::Const, *sk);
            } else {
                auto k = compile_expr(*f.key);
                if (!k)
                    return k;
                key = *k;
                QUELVARA_TRY(exp2val(key));
            }
            ++nh;
            auto rk = exp2rk(key);
            if (!rk)
                return std::unexpected(rk.error());
            auto v = compile_expr(*f.value);
            if (!v)
                return v;
            auto rv = exp2rk(*v);
            if (!rv)
                return std::unexpected(rv.error());
            emit_abc(Op::SetTable, t.info, *rk, *rv);
            fs().free_reg = reg;
        }
        if (tostore > 0) {
            if (pending.multret()) {
                QUELVARA_TRY(set_multret(pending));
                QUELVARA_TRY(code_setlist(t.info, na, kMultRet));
                --na;
            } else {
                if (pending.k != EK::Void)
                    QUELVARA_TRY(exp2nextreg(pending));
                QUELVARA_TRY(code_setlist(t.info, na, static_cast<int>(tostore)));
            }
        }
        set_b(code()[static_cast<std::size_t>(at)], int2fb(na));
        set_c(code()[static_cast<std::size_t>(at)], int2fb(nh));
        return t;
    }

    LuaResult<ExpDesc> compile_funcbody(FuncBody const& body, bool needs_self, std::uint32_t line)
    {
        open_function(line);
        if (needs_self) {
            QUELVARA_TRY(new_local("self"));
            activate_locals(1);
        }
        for (auto const& p : body.params)
            QUELVARA_TRY(new_local(p));
        unsigned nparams = static_cast<unsigned>(body.params.size());
        if (body.is_vararg) {
            proto().is_vararg = kVarargIsVararg | kVarargHasArg | kVarargNeedsArg;
            QUELVARA_TRY(new_local("arg"));
            ++nparams;
        }
        activate_locals(nparams);
        proto().num_params = static_cast<std::uint8_t>(fs().nactive - (proto().is_vararg & kVarargHasArg));
        QUELVARA_TRY(reserve_regs(fs().nactive));
        QUELVARA_TRY(compile_block(body.body));
        proto().last_line_defined = body.end_line;
        m_line = body.end_line;
        ProtoRef p = close_function();
        std::vector<UpvalDesc> ups = std::move(m_closed_upvalues);
        proto().protos.push_back(p);
        int at = emit_abx(Op::Closure, 0, static_cast<unsigned>(proto().protos.size() - 1));
        for (auto const& u : ups)
            emit_abc(u.in_stack ? Op::Move : Op::GetUpval, 0, u.index, 0);
        return ExpDesc::of(EK::Relocable, static_cast<std::uint32_t>(at));
    }

    // ---- Statements ----

    LuaResult<> compile_block(Block const& b)
    {
        if (++m_depth > kMaxSyntaxLevels * 2)
            return std::unexpected(error("chunk has too many syntax levels"));
        for (auto const& s : b) {
            QUELVARA_TRY(compile_stat(s));
            fs().free_reg = fs().nactive;
        }
        --m_depth;
        return {};
    }

    LuaResult<> adjust_assign(unsigned nvars, unsigned nexps, ExpDesc& e)
    {
        int extra = static_cast<int>(nvars) - static_cast<int>(nexps);
        if (e.multret()) {
            ++extra;
            if (extra < 0)
                extra = 0;
            set_returns(e, extra);
            if (e.k == EK::Vararg)
                QUELVARA_TRY(reserve_regs(1));
            if (extra > 1)
                QUELVARA_TRY(reserve_regs(static_cast<unsigned>(extra - 1)));
        } else {
            if (e.k != EK::Void)
                QUELVARA_TRY(exp2nextreg(e));
            if (extra > 0) {
                unsigned reg = fs().free_reg;
                QUELVARA_TRY(reserve_regs(static_cast<unsigned>(extra)));
                load_nil(reg, static_cast<unsigned>(extra));
            }
        }
        return {};
    }

    LuaResult<ExpDesc> cond(Expr const& x)
    {
        auto v = compile_expr(x);
        if (!v)
            return v;
        if (v->k == EK::Nil)
            v->k = EK::False;
        QUELVARA_TRY(go_if_true(*v));
        return v;
    }

    LuaResult<> compile_stat(Stat const& s)
    {
        m_line = s.span.line;
        std::uint32_t L = s.span.line;
        switch (s.kind) {
        case Stat::Kind::Local: {
            for (auto const& n : s.names)
                QUELVARA_TRY(new_local(n));
            auto l = compile_exprlist(s.values);
            if (!l)
                return std::unexpected(l.error());
            QUELVARA_TRY(adjust_assign(static_cast<unsigned>(s.names.size()), l->second, l->first));
            activate_locals(static_cast<unsigned>(s.names.size()));
            return {};
        }
        case Stat::Kind::Assign: return compile_assign(s);
        case Stat::Kind::CallStat: {
            auto e = compile_expr(*s.call);
            if (!e)
                return std::unexpected(e.error());
            set_c(instr(*e), 1);
            return {};
        }
        case Stat::Kind::Do:
            QUELVARA_TRY(compile_block_scoped(s.blocks[0]));
            m_line = s.end_line;
            return {};
        case Stat::Kind::While: {
            int init = get_label();
            auto c = cond(s.conds[0]);
            if (!c)
                return std::unexpected(c.error());
            int exit = c->f;
            enter_block(true);
            QUELVARA_TRY(compile_block_scoped(s.blocks[0]));
            patch_list(emit_jump(), init);
            m_line = s.end_line;
            leave_block();
            patch_to_here(exit);
            return {};
        }
        case Stat::Kind::Repeat: {
            int init = get_label();
            enter_block(true);
            enter_block(false);
            QUELVARA_TRY(compile_block(s.blocks[0]));
            auto c = cond(s.conds[0]);
            if (!c)
                return std::unexpected(c.error());
            int exit = c->f;
            if (!fs().blocks.back().has_upval) {
                leave_block();
                patch_list(exit, init);
            } else {
                QUELVARA_TRY(compile_break());
                patch_to_here(exit);
                leave_block();
                patch_list(emit_jump(), init);
            }
            leave_block();
            return {};
        }
        case Stat::Kind::If: {
            int escapes = kNoJump;
            int flist = kNoJump;
            for (std::size_t i = 0; i < s.conds.size(); ++i) {
                if (i > 0) {
                    concat_jumps(escapes, emit_jump());
                    patch_to_here(flist);
                }
                auto c = cond(s.conds[i]);
                if (!c)
                    return std::unexpected(c.error());
                flist = c->f;
                QUELVARA_TRY(compile_block_scoped(s.blocks[i]));
            }
            if (s.else_block) {
                concat_jumps(escapes, emit_jump());
                patch_to_here(flist);
                QUELVARA_TRY(compile_block_scoped(*s.else_block));
            } else {
                concat_jumps(escapes, flist);
            }
            patch_to_here(escapes);
            m_line = s.end_line;
            return {};
        }
        case Stat::Kind::ForNum: return m_lua50 ? compile_fornum50(s) : compile_fornum(s);
        case Stat::Kind::ForIn: return m_lua50 ? compile_forin50(s) : compile_forin(s);
        case Stat::Kind::Function: {
            auto v = resolve_var(s.func_name.names[0]);
            if (!v)
                return std::unexpected(v.error());
            std::vector<std::string> keys(s.func_name.names.begin() + 1, s.func_name.names.end());
            if (s.func_name.method)
                keys.push_back(*s.func_name.method);
            for (auto const& k : keys) {
                QUELVARA_TRY(exp2anyreg(*v));
                auto sk = string_constant(k);
                if (!sk)
                    return std::unexpected(sk.error());
                ExpDesc key = ExpDesc::of(EK::Const, *sk);
                auto rk = exp2rk(key);
                if (!rk)
                    return std::unexpected(rk.error());
                v->aux = *rk;
                v->k = EK::Indexed;
            }
            auto b = compile_funcbody(*s.body, s.func_name.method.has_value(), L);
            if (!b)
                return std::unexpected(b.error());
            m_line = L;
            QUELVARA_TRY(store_var(*v, *b));
            fix_line(L);
            return {};
        }
        case Stat::Kind::LocalFunction: {
            QUELVARA_TRY(new_local(s.names[0]));
            ExpDesc v = ExpDesc::of(EK::Local, fs().free_reg);
            QUELVARA_TRY(reserve_regs(1));
            activate_locals(1);
            auto b = compile_funcbody(*s.body, false, L);
            if (!b)
                return std::unexpected(b.error());
            QUELVARA_TRY(store_var(v, *b));
            local_at(fs().nactive - 1).start_pc = static_cast<std::uint32_t>(pc());
            return {};
        }
        case Stat::Kind::Return: return compile_return(s);
        case Stat::Kind::Break: return compile_break();
        }
        return {};
    }

    LuaResult<> compile_break()
    {
        bool upval = false;
        std::size_t i = fs().blocks.size();
        while (i > 0 && !fs().blocks[i - 1].breakable) {
            upval |= fs().blocks[i - 1].has_upval;
            --i;
        }
        if (i == 0)
            return std::unexpected(error("no loop to break"));
        if (upval)
            emit_abc(Op::Close, fs().blocks[i - 1].nactive, 0, 0);
        int j = emit_jump();
        concat_jumps(fs().blocks[i - 1].break_list, j);
        return {};
    }

    LuaResult<> compile_return(Stat const& s)
    {
        unsigned first = 0;
        int nret = 0;
        if (!s.values.empty()) {
            auto l = compile_exprlist(s.values);
            if (!l)
                return std::unexpected(l.error());
            ExpDesc e = l->first;
            nret = static_cast<int>(l->second);
            if (e.multret()) {
                QUELVARA_TRY(set_multret(e));
                if (e.k == EK::Call && nret == 1)
                    set_op(instr(e), Op::TailCall);
                first = fs().nactive;
                nret = kMultRet;
            } else if (nret == 1) {
                auto r = exp2anyreg(e);
                if (!r)
                    return std::unexpected(r.error());
                first = *r;
            } else {
                QUELVARA_TRY(exp2nextreg(e));
                first = fs().nactive;
            }
        }
        emit_abc(Op::Return, first, static_cast<unsigned>(nret + 1), 0);
        return {};
    }

    LuaResult<> compile_assign(Stat const& s)
    {
        std::vector<ExpDesc> targets;
        for (auto const& t : s.targets) {
            auto v = compile_expr(t);
            if (!v)
                return std::unexpected(v.error());
            if (v->k != EK::Local && v->k != EK::Upval && v->k != EK::Global && v->k != EK::Indexed)
                return std::unexpected(error("syntax error", s.span.line));
            if (!targets.empty() && v->k == EK::Local) {
                unsigned extra = fs().free_reg;
                bool conflict = false;
                for (auto& lh : targets) {
                    if (lh.k != EK::Indexed)
                        continue;
                    if (lh.info == v->info) {
                        conflict = true;
                        lh.info = extra;
                    }
                    if (lh.aux == v->info) {
                        conflict = true;
                        lh.aux = extra;
                    }
                }
                if (conflict) {
                    emit_abc(Op::Move, fs().free_reg, v->info, 0);
                    QUELVARA_TRY(reserve_regs(1));
                }
            }
            targets.push_back(*v);
        }
        auto l = compile_exprlist(s.values);
        if (!l)
            return std::unexpected(l.error());
        ExpDesc e = l->first;
        unsigned nexps = l->second;
        auto nvars = static_cast<unsigned>(targets.size());
        std::size_t last = targets.size();
        if (nexps == nvars) {
            set_one_ret(e);
            QUELVARA_TRY(store_var(targets.back(), e));
            --last;
        } else {
            QUELVARA_TRY(adjust_assign(nvars, nexps, e));
            if (nexps > nvars)
                fs().free_reg -= nexps - nvars;
        }
        for (std::size_t i = last; i-- > 0;) {
            ExpDesc v = ExpDesc::of(EK::NonReloc, fs().free_reg - 1);
            QUELVARA_TRY(store_var(targets[i], v));
        }
        return {};
    }

    LuaResult<> compile_fornum(Stat const& s)
    {
        std::uint32_t L = s.span.line;
        enter_block(true);
        unsigned base = fs().free_reg;
        QUELVARA_TRY(new_local("(for index)"));
        QUELVARA_TRY(new_local("(for limit)"));
        QUELVARA_TRY(new_local("(for step)"));
        QUELVARA_TRY(new_local(s.names[0]));
        for (auto const& e : s.conds) {
            auto v = compile_expr(e);
            if (!v)
                return std::unexpected(v.error());
            QUELVARA_TRY(exp2nextreg(*v));
        }
        if (s.conds.size() < 3) {
            auto k = number_constant(1);
            if (!k)
                return std::unexpected(k.error());
            m_line = L;
            emit_abx(Op::LoadK, fs().free_reg, *k);
            QUELVARA_TRY(reserve_regs(1));
        }
        activate_locals(3);
        m_line = L;
        int prep = emit_asbx(Op::ForPrep, base, kNoJump);
        enter_block(false);
        activate_locals(1);
        QUELVARA_TRY(reserve_regs(1));
        QUELVARA_TRY(compile_block_scoped(s.blocks[0]));
        leave_block();
        patch_to_here(prep);
        int endfor = emit_asbx(Op::ForLoop, base, kNoJump);
        fix_line(L);
        patch_list(endfor, prep + 1);
        m_line = s.end_line;
        leave_block();
        return {};
    }

    LuaResult<> compile_forin(Stat const& s)
    {
        std::uint32_t L = s.span.line;
        enter_block(true);
        unsigned base = fs().free_reg;
        QUELVARA_TRY(new_local("(for generator)"));
        QUELVARA_TRY(new_local("(for state)"));
        QUELVARA_TRY(new_local("(for control)"));
        for (auto const& n : s.names)
            QUELVARA_TRY(new_local(n));
        auto l = compile_exprlist(s.values);
        if (!l)
            return std::unexpected(l.error());
        QUELVARA_TRY(adjust_assign(3, l->second, l->first));
        QUELVARA_TRY(check_stack(3));
        activate_locals(3);
        m_line = L;
        int prep = emit_jump();
        enter_block(false);
        auto nvars = static_cast<unsigned>(s.names.size());
        activate_locals(nvars);
        QUELVARA_TRY(reserve_regs(nvars));
        QUELVARA_TRY(compile_block_scoped(s.blocks[0]));
        leave_block();
        patch_to_here(prep);
        emit_abc(Op::TForLoop, base, 0, nvars);
        fix_line(s.in_line);
        patch_list(emit_jump(), prep + 1);
        m_line = s.end_line;
        leave_block();
        return {};
    }

    // Lua 5.0 loops: the loop variables belong to the statement's block.
    LuaResult<> for_body50(unsigned base, std::uint32_t line, unsigned nvars, bool numeric, Block const& body)
    {
        activate_locals(nvars);
        enter_block(true);
        int prep = get_label();
        QUELVARA_TRY(compile_block_scoped(body));
        if (prep > 0)
            concat_jumps(fs().pending_jumps, prep - 1);
        m_line = line;
        if (numeric) {
            int at = emit_asbx(Op::ForLoop50, base, kNoJump);
            fix_jump(at, prep);
        } else {
            emit_abc(Op::TForLoop50, base, 0, nvars - 3);
            int j = emit_jump();
            fix_jump(j, prep);
        }
        leave_block();
        return {};
    }

    LuaResult<> compile_fornum50(Stat const& s)
    {
        std::uint32_t L = s.span.line;
        enter_block(false);
        unsigned base = fs().free_reg;
        QUELVARA_TRY(new_local(s.names[0]));
        QUELVARA_TRY(new_local("(for limit)"));
        QUELVARA_TRY(new_local("(for step)"));
        for (auto const& e : s.conds) {
            auto v = compile_expr(e);
            if (!v)
                return std::unexpected(v.error());
            QUELVARA_TRY(exp2nextreg(*v));
        }
        if (s.conds.size() < 3) {
            auto k = number_constant(1);
            if (!k)
                return std::unexpected(k.error());
            m_line = L;
            emit_abx(Op::LoadK, fs().free_reg, *k);
            QUELVARA_TRY(reserve_regs(1));
        }
        m_line = L;
        emit_abc(Op::Sub, base, base, base + 2);
        emit_jump();
        QUELVARA_TRY(for_body50(base, L, 3, true, s.blocks[0]));
        leave_block();
        m_line = s.end_line;
        return {};
    }

    LuaResult<> compile_forin50(Stat const& s)
    {
        enter_block(false);
        unsigned base = fs().free_reg;
        QUELVARA_TRY(new_local("(for generator)"));
        QUELVARA_TRY(new_local("(for state)"));
        for (auto const& n : s.names)
            QUELVARA_TRY(new_local(n));
        auto nvars = static_cast<unsigned>(s.names.size()) + 2;
        auto l = compile_exprlist(s.values);
        if (!l)
            return std::unexpected(l.error());
        QUELVARA_TRY(adjust_assign(nvars, l->second, l->first));
        QUELVARA_TRY(check_stack(3));
        m_line = s.in_line;
        emit_asbx(Op::TForPrep50, base, kNoJump);
        QUELVARA_TRY(for_body50(base, s.in_line, nvars, false, s.blocks[0]));
        leave_block();
        m_line = s.end_line;
        return {};
    }

    std::string m_chunk_name;
    bool m_lua50 = false;
    std::uint32_t m_line = 1;
    std::uint32_t m_depth = 0;
    std::vector<FuncState> m_states;
    std::vector<UpvalDesc> m_closed_upvalues;
};

#undef TRY

} // namespace

LuaResult<ProtoRef> generate(Block const& chunk, std::string chunk_name, bool lua50_loops)
{
    Compiler c(std::move(chunk_name), lua50_loops);
    return c.compile_main(chunk);
}

LuaResult<ProtoRef> compile_lua50(std::string_view source, std::string chunk_name, bool lua50_loops)
{
    auto tree = parse(source, chunk_name);
    if (!tree)
        return std::unexpected(tree.error());
    return generate(*tree, std::move(chunk_name), lua50_loops);
}

LuaResult<ProtoRef> compile_with_lexer(Lexer& lexer, bool lua50_loops)
{
    auto tree = parse_lexer(lexer);
    if (!tree)
        return std::unexpected(tree.error());
    return generate(*tree, lexer.chunk_name(), lua50_loops);
}

} // namespace brinevm::compiler
