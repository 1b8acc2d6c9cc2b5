/*
 * Puts the operator's help texts on the window's controls and builds the texts for the grid's
 * status cells and the status column's title. applyTooltips walks a table of object names and
 * texts, looks each control up in the window, and adds the shared one-load note to the options
 * flagged for it. statusTooltip and statusLegend share a table of status words and their meanings.
 * statusTooltip classifies a status by asking statusColours for its colours and matching them
 * against those of each known word, so the meaning always follows whatever statusColours decides.
 */
#include "app/Tooltips.h"

#include <QStringList>
#include <QWidget>

#include "app/TerminalGrid.h"

namespace orv::app {

namespace {

// Lines are broken by hand: Qt shows a plain-text tooltip on one line per line break.
struct ControlTooltip {
    const char* objectName;
    const char* text;
    bool resetAfterLoad = false;  // an option a successful load ticks again
};

const ControlTooltip kControlTooltips[] = {
    {"btnAtualizar",
     "Lê de novo a tabela de caixas da central.\n"
     "Ela também é relida sozinha a cada 5 segundos, menos enquanto\n"
     "uma linha é editada ou uma carga está em andamento."},
    {"btnEnvio",
     "Envia a carga a todos os caixas da tabela, um depois do outro,\n"
     "com as opções marcadas. Um caixa que não responde encerra o\n"
     "envio nele; os anteriores já ficaram atualizados."},
    {"CheckBox3", "Copia o cadastro de clientes para o caixa.", true},
    {"CheckBox4", "Copia os funcionários, os usuários e os perfis de acesso\npara o caixa.", true},
    {"CheckBox2",
     "Copia os produtos de revenda e a tabela de NCM para o caixa\n"
     "e grava nele a data e a hora da carga.",
     true},
    {"CheckBox1",
     "Marcada: esvazia as tabelas de usuários e de perfis do caixa\n"
     "antes de copiá-las, e o que foi apagado na central some do caixa.\n"
     "Desmarcada: os usuários e perfis novos são acrescentados e os\n"
     "que já existem, atualizados."},
    {"RadioGroup1",
     "Sim: liga a contagem regressiva; ao chegar a zero, a carga vai\n"
     "para todos os caixas e a contagem recomeça.\n"
     "Não: desliga a contagem."},
    {"edtMinutos",
     "Minutos entre uma carga automática e a seguinte\n"
     "(vazio vale 30; 0 vale uma hora).\n"
     "Uma mudança vale quando a contagem recomeça:\n"
     "ao marcar Sim ou depois de uma carga automática."},
    {"Gauge2", "Caixas já atendidos na carga em andamento."},
    {"Gauge1", "Registros já copiados da tabela que está sendo enviada."},
};

const QString kResetAfterLoad =
    QStringLiteral("Vale para uma carga: depois de uma carga bem-sucedida\nvolta a ficar marcada.");

struct StatusMeaning {
    const char* word;
    const char* meaning;
};

// Each status word with its own colours; statusColours decides which one a row's status is.
const StatusMeaning kStatusMeanings[] = {
    {"OFF-LINE", "Fundo preto, letras brancas: caixa fora do ar (OFF-LINE)."},
    {"VENDA", "Fundo azul-marinho, letras brancas: caixa em venda (VENDA)."},
    {"CAIXA LIVRE", "Fundo verde, letras brancas: caixa livre (CAIXA LIVRE)."},
    {"FORA DE ALCANCE", "Fundo verde, letras vermelhas: caixa fora de alcance (FORA DE ALCANCE)."},
};

const QString kNoColour = QStringLiteral(
    "Cores normais: a situação não é OFF-LINE, VENDA, CAIXA LIVRE\n"
    "nem FORA DE ALCANCE, escritas assim, em maiúsculas.");
const QString kContextMenuHint =
    QStringLiteral("Botão direito, \"Atualizar esse Caixa\": envia a carga\nsó ao caixa desta linha.");

}  // namespace

void applyTooltips(QWidget& window)
{
    for (const ControlTooltip& control : kControlTooltips) {
        // A name with no matching widget is skipped, so an entry for a control the window lacks
        // changes nothing.
        auto* widget = window.findChild<QWidget*>(QString::fromLatin1(control.objectName));
        if (!widget)
            continue;
        // The texts carry accented Portuguese and are read as UTF-8, while the object names are
        // plain Latin-1.
        QString text = QString::fromUtf8(control.text);
        if (control.resetAfterLoad)
            text += QLatin1Char('\n') + kResetAfterLoad;
        widget->setToolTip(text);
    }
}

QString statusTooltip(const QString& status)
{
    // A status for which statusColours gives nothing keeps kNoColour as its meaning.
    const auto colours = statusColours(status);
    QString meaning = kNoColour;
    if (colours) {
        // The match is by colours, not by spelling: any status that statusColours paints like a
        // known word gets that word's meaning. The loop does not stop at a match, so if two words
        // shared colours, the later one in the table would win.
        for (const StatusMeaning& known : kStatusMeanings) {
            if (statusColours(QString::fromLatin1(known.word)) == colours)
                meaning = QString::fromUtf8(known.meaning);
        }
    }
    // The context-menu hint ends every status cell's tooltip, including the tooltip for a status
    // with no colour.
    return meaning + QLatin1Char('\n') + kContextMenuHint;
}

QString statusLegend()
{
    // The legend is the heading, then each known meaning in table order, then the line for normal
    // colours.
    QStringList lines{QStringLiteral("A situação é escrita pelo próprio caixa; a cor da linha a mostra:")};
    for (const StatusMeaning& known : kStatusMeanings)
        lines.append(QString::fromUtf8(known.meaning));
    lines.append(kNoColour);
    return lines.join(QLatin1Char('\n'));
}

}  // namespace orv::app
