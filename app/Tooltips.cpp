#include "app/Tooltips.h"

#include <QStringList>
#include <QWidget>

#include "app/TerminalGrid.h"

namespace orv::app {

namespace {

struct ControlTooltip {
    const char* objectName;
    const char* text;
};

const ControlTooltip kControlTooltips[] = {
    {"btnAtualizar",
     "Lê de novo a tabela de caixas da central. Ela também é relida sozinha a cada 5 segundos, "
     "menos enquanto uma linha está sendo editada ou uma carga está em andamento."},
    {"btnEnvio",
     "Envia a carga a todos os caixas da tabela, um depois do outro, com as opções marcadas.\n"
     "Um caixa que não responde encerra o envio nele; os anteriores já ficaram atualizados."},
    {"CheckBox3",
     "Copia o cadastro de clientes para o caixa.\n"
     "Vale para uma carga: depois de uma carga bem-sucedida volta a ficar marcada."},
    {"CheckBox4",
     "Copia os funcionários, os usuários e os perfis de acesso para o caixa.\n"
     "Vale para uma carga: depois de uma carga bem-sucedida volta a ficar marcada."},
    {"CheckBox2",
     "Copia os produtos de revenda e a tabela de NCM para o caixa e grava nele a data e a hora "
     "da carga.\nVale para uma carga: depois de uma carga bem-sucedida volta a ficar marcada."},
    {"CheckBox1",
     "Marcada: esvazia as tabelas de usuários e de perfis do caixa antes de copiá-las, e o que "
     "foi apagado na central some também do caixa.\n"
     "Desmarcada: os usuários e perfis novos são acrescentados e os que já existem, atualizados."},
    {"RadioGroup1",
     "Sim: liga a contagem regressiva; ao chegar a zero, a carga vai para todos os caixas e a "
     "contagem recomeça.\nNão: desliga a contagem."},
    {"edtMinutos",
     "Minutos entre uma carga automática e a seguinte (vazio vale 30; 0 vale uma hora).\n"
     "Uma mudança vale quando a contagem recomeça: ao marcar Sim ou depois de uma carga automática."},
    {"Gauge2", "Caixas já atendidos na carga em andamento."},
    {"Gauge1", "Registros já copiados da tabela que está sendo enviada."},
};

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
    "Cores normais: a situação não é OFF-LINE, VENDA, CAIXA LIVRE nem FORA DE ALCANCE, "
    "escritas em maiúsculas.");
const QString kContextMenuHint =
    QStringLiteral("Botão direito, \"Atualizar esse Caixa\": envia a carga só ao caixa desta linha.");

}  // namespace

void applyTooltips(QWidget& window)
{
    for (const ControlTooltip& control : kControlTooltips) {
        if (auto* widget = window.findChild<QWidget*>(QString::fromLatin1(control.objectName)))
            widget->setToolTip(QString::fromUtf8(control.text));
    }
}

QString statusTooltip(const QString& status)
{
    const auto colours = statusColours(status);
    QString meaning = kNoColour;
    if (colours) {
        for (const StatusMeaning& known : kStatusMeanings) {
            if (statusColours(QString::fromLatin1(known.word)) == colours)
                meaning = QString::fromUtf8(known.meaning);
        }
    }
    return meaning + QLatin1Char('\n') + kContextMenuHint;
}

QString statusLegend()
{
    QStringList lines{QStringLiteral("A situação é escrita pelo próprio caixa; a cor da linha a mostra:")};
    for (const StatusMeaning& known : kStatusMeanings)
        lines.append(QString::fromUtf8(known.meaning));
    lines.append(kNoColour);
    return lines.join(QLatin1Char('\n'));
}

}  // namespace orv::app
