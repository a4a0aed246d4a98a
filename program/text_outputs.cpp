#include "text_outputs.hpp"

#include "npy.hpp"

#include <charconv>

namespace kestrom::program {

namespace {

// Numbers appended to one buffer, written in one go at the end.
class text_buffer {
public:
    void number(int64_t v) {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
        text_.append(digits, end);
    }
    void line(const int32_t *cells, int64_t n, char separator) {
        for (int64_t i = 0; i < n; ++i) {
            if (i) text_ += separator;
            number(cells[i]);
        }
        text_ += '\n';
    }
    void raw(const std::string &s) { text_ += s; }
    void reserve(std::size_t n) { text_.reserve(n); }
    void write(const std::string &path) const { write_file(path, text_.data(), text_.size()); }

private:
    std::string text_;
};

}  // namespace

void write_basis_csv(const std::string &path, const basis_table &table) {
    text_buffer out;
    out.reserve(static_cast<std::size_t>(table.row_count) * 48 + 160);
    out.raw(
        "region,list,edge,node_1,node_2,tri_plus,vertex_plus,tri_minus,vertex_minus,"
        "local_index,global_index,source_id,region_seq\n");
    for (int64_t r = 0; r < table.row_count; ++r)
        out.line(table.rows + r * TABLE_COLUMNS, TABLE_COLUMNS, ',');
    out.write(path);
}

void write_triangles_text(const std::string &path, const prep::prepared_mesh &mesh) {
    text_buffer out;
    out.reserve(mesh.triangles.size() * 24 + 16);
    out.number(static_cast<int64_t>(mesh.triangles.size()));
    out.raw("\n");
    for (const mesh_triangle &t : mesh.triangles) out.line(&t.surface_tag, 6, ' ');
    out.write(path);
}

void write_edges_text(const std::string &path, const prep::prepared_mesh &mesh) {
    text_buffer out;
    const int64_t edges = mesh.edge_count();
    out.reserve(static_cast<std::size_t>(edges * mesh.edge_columns) * 7 + 16);
    out.number(edges);
    out.raw(" ");
    out.number(mesh.edge_columns);
    out.raw("\n");
    for (int64_t e = 0; e < edges; ++e)
        out.line(mesh.edges.data() + e * mesh.edge_columns, mesh.edge_columns, ' ');
    out.write(path);
}

}  // namespace kestrom::program
