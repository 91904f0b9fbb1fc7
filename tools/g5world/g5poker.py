#!/usr/bin/env python3
"""The poker table of the made-up game 5: its sprite banks and two scripts
that play it, one to the hero's win and one to his loss.

Sprite banks ("datas/sprites2d/menu/poker"), plain banks of the direct
32-bit kind, each sprite a filled rectangle with its hot spot at its
top-left corner:
- "bubble.spr": one 60 x 30 sprite of BUBBLE_COLOUR;
- "card_set.spr": CARDS sprites of 20 x 28, card n of CARD_COLOURS[n];
- "winner_background.spr", "choice_background.spr": one 120 x 60 and one
  300 x 100 sprite;
- the portraits "howard.spr", "elliot.spr", "fisher.spr", "punter.spr":
  one 24 x 24 sprite each, of PORTRAIT_COLOURS in that order.

Scripts ("datas/scripts"): "poker_win.lua" and "poker_lose.lua" define the
Qvl_PuzzlePoker_ and Qvl_PuzzlePokerScenario_ functions the table calls
over a table `Poker` (cash, bets, actions, rounds, games). The opponents
always follow; the winner of game g is WINNERS[g]: the hero wins every
game of "poker_win.lua", and game 5 of "poker_lose.lua" goes to player 4.
Qvl_PuzzlePoker_OnWin sets Poker.result to "win"; OnLose(r) to "lose r".
The table's main calls are noted in Poker.log (Poker.notes of them), so
tests can read what the table asked for.

Texts (the "play" variant of g5world.py adds them to the menus' "de" and
"en"): STRINGS and STRINGS_EN, the table's labels, and FONTS, its two fonts (QvlFont_PokerChoice
Arial 20, QvlFont_PokerContinue Arial 24 bold).

Nothing here is taken from a real game: every byte is made up.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', 'g3world'))
import g3spr  # noqa: E402

FOLDER = 'datas/sprites2d/menu/poker/'
KIND32 = 304
BUBBLE_COLOUR = 0x3060A0
CARDS = 10
CARD_COLOURS = [0x101010 * (n + 1) for n in range(CARDS)]
PORTRAIT_COLOURS = [0xC02020, 0x20C020, 0x2020C0, 0xC0C020]
PORTRAITS = ['howard', 'elliot', 'fisher', 'punter']


STRINGS = {
    'increase_bet': 'Erhöhen', 'follow_bet': 'Mitgehen', 'follow_elliot_bet': 'Mitgehen', 'stop_bet': 'Aussteigen',
    'winner': 'Gewinner',
}

STRINGS_EN = {
    'increase_bet': 'Raise', 'follow_bet': 'Call', 'follow_elliot_bet': 'Call', 'stop_bet': 'Fold', 'winner': 'Winner',
    'back_to_game': 'Back to the game',
}

FONTS = b"""[Font]
NameID "QvlFont_PokerChoice"
Type "Arial"
Height 20
[EndFont]
[Font]
NameID "QvlFont_PokerContinue"
Type "Arial"
Height 24
Weight "FW_BOLD"
[EndFont]
"""


def plain_bank(sprites):
    """A plain bank of rectangles: (width, height, colour) each."""
    return g3spr.bank(KIND32, [(g3spr.rectangle(w, h, colour), (0, 0)) for w, h, colour in sprites])


def banks():
    out = {
        FOLDER + 'bubble.spr': plain_bank([(60, 30, BUBBLE_COLOUR)]),
        FOLDER + 'card_set.spr': plain_bank([(20, 28, c) for c in CARD_COLOURS]),
        FOLDER + 'winner_background.spr': plain_bank([(120, 60, 0x806040)]),
        FOLDER + 'choice_background.spr': plain_bank([(300, 100, 0x405060)]),
    }
    for name, colour in zip(PORTRAITS, PORTRAIT_COLOURS):
        out[FOLDER + name + '.spr'] = plain_bank([(24, 24, colour)])
    return out


SCRIPT = """-- A made-up poker table's rules: the opponents always follow; the
-- winner of game g is WINNERS[g].
WINNERS = {%(winners)s}

Poker = { game = 0, round = 1, bet = 0, minbet = 10, pot = 0, deferred = false, bidden = false,
          cash = {100, 100, 100, 100}, action = {}, result = nil, log = {}, notes = 0 }

local function note(text)
    Poker.notes = Poker.notes + 1
    Poker.log[Poker.notes] = text
end

local function fresh_actions()
    Poker.action = {"follow_bet", "follow_bet", "follow_bet", "follow_bet"}
end

function Qvl_PuzzlePoker_InitGame() note("InitGame"); Poker.game = 0 end
function Qvl_PuzzlePoker_LoadNextGame()
    Poker.game = Poker.game + 1
    Poker.round = 1
    Poker.bet = 0
    Poker.deferred = false
    fresh_actions()
    note("LoadNextGame " .. Poker.game)
end
function Qvl_PlayActionVideo(name) note("video " .. name) end
function Qvl_PuzzlePoker_DisplayPlayers() end
function Qvl_PuzzlePoker_DisplayCards() end
function Qvl_PuzzlePoker_DisplayTokens() end
function Qvl_PuzzlePoker_GetBet() return Poker.bet end
function Qvl_PuzzlePoker_GetMinBet() return Poker.minbet end
function Qvl_PuzzlePoker_GetPot() return Poker.pot end
function Qvl_PuzzlePoker_GetRound() return Poker.round end
function Qvl_PuzzlePoker_SetRound(r) Poker.round = r end
function Qvl_PuzzlePoker_GetWinner() return WINNERS[Poker.game] end
function Qvl_PuzzlePoker_GetGame() return Poker.game end
function Qvl_PuzzlePoker_IsBetIncreaseAllowed() return Poker.bet < 40 end
function Qvl_PuzzlePoker_IsElliotBetIncreaseDeffered() return Poker.deferred end
function Qvl_PuzzlePoker_ElliotBetIncreaseDeffered(b) Poker.deferred = b end
function Qvl_PuzzlePoker_IsBasReliefBidden() return Poker.bidden end
function Qvl_PuzzlePoker_BetBasRelief() Poker.bidden = true end
function Qvl_PuzzlePoker_IncreaseBet() Poker.bet = Poker.bet + Poker.minbet end
function Qvl_PuzzlePoker_PayMinBet()
    Poker.cash[1] = Poker.cash[1] - Poker.minbet
    Poker.pot = Poker.pot + Poker.minbet
end
function Qvl_PuzzlePoker_PayBet(p)
    Poker.cash[p] = Poker.cash[p] - Poker.bet
    Poker.pot = Poker.pot + Poker.bet
end
function Qvl_PuzzlePoker_GivePotTo(w)
    if Poker.cash[w] then Poker.cash[w] = Poker.cash[w] + Poker.pot end
    Poker.pot = 0
end
function Qvl_PuzzlePoker_GetPlayerCash(p) return Poker.cash[p] end
function Qvl_PuzzlePoker_GetPlayerAction(p) return Poker.action[p] end
function Qvl_PuzzlePoker_SetPlayerAction(p, a) Poker.action[p] = a end
function Qvl_PuzzlePokerScenario_GetPlayerAction(k) return "follow_bet" end
function Qvl_PuzzlePokerScenario_GetPlayerCards(p) return p, p + 4 end
function Qvl_PuzzlePoker_OnWin() note("OnWin"); Poker.result = "win" end
function Qvl_PuzzlePoker_OnLose(reason) note("OnLose " .. reason); Poker.result = "lose " .. reason end
"""


def scripts():
    return {
        'datas/scripts/poker_win.lua': (SCRIPT % {'winners': '1, 1, 1, 1, 1'}).encode(),
        'datas/scripts/poker_lose.lua': (SCRIPT % {'winners': '1, 1, 1, 1, 4'}).encode(),
    }


def files():
    out = banks()
    out.update(scripts())
    return out
