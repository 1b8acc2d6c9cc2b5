#include "load/ArrayInsert.h"

#include "db/Query.h"

namespace orv::load::detail {

void prepare(db::Query& query, std::span<const std::string> lines) {
    query.close();
    query.clearSql();
    for (const std::string& line : lines) query.addSql(line);
}

void send(db::Query& query, std::string statement) {
    query.close();
    query.clearSql();
    query.addSql(std::move(statement));
    query.execute();
}

std::size_t openSource(TransferContext& context, std::string_view select) {
    context.checkStop();
    db::Query& source = context.qryLista;
    source.close();
    source.clearSql();
    source.addSql(std::string(select));
    source.open();
    context.feedback.count(source.recordCount());
    return source.recordCount();
}

void fillRow(db::Query& insert, const db::Query& source, std::span<const Column> columns, std::size_t row) {
    for (const Column& column : columns) {
        switch (column.kind) {
            case ValueKind::Text:
                insert.setText(column.name, row, source.fieldText(column.name));
                break;
            case ValueKind::Date:
                insert.setDate(column.name, row, source.fieldDate(column.name));
                break;
            case ValueKind::Integer:
                insert.setInt(column.name, row, source.fieldInt(column.name));
                break;
        }
    }
}

void fillAndWriteAll(TransferContext& context, db::Query& insert, std::size_t rows, const RecordLoop& loop) {
    db::Query& source = context.qryLista;
    context.feedback.range(rows);
    insert.setArraySize(rows);
    source.first();
    std::string caption;
    for (std::size_t i = 0; i < rows; ++i) {
        context.checkStop();
        caption.assign(loop.captionPrefix);
        caption += source.fieldText(loop.captionColumn);
        context.feedback.label(caption);
        fillRow(insert, source, loop.columns, i);
        if (loop.toggleColourPerRow) context.feedback.toggleColour();
        source.next();
        context.feedback.progress(source.recNo());
    }
    context.checkStop();
    if (rows > 0) insert.executeArray(0, rows);
}

}  // namespace orv::load::detail
