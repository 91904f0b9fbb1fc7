// The scene description XML of game 4's 3D edition: a scene's objects,
// animations, exits with their blocks and arrival angles, and its format
// version (version 1.0 files store every marker's y negated).
#pragma once

#include "quelvara4_data/xml.h"

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quelvara4_data::scene {

using Point = std::array<float, 3>; // x, y, z

struct SceneObject {
    std::string name;
    std::vector<Point> markers;
    friend bool operator==(SceneObject const&, SceneObject const&) = default;
};

struct SceneAnimation {
    std::string name;
    std::vector<Point> markers;
    float fps = 0;
    friend bool operator==(SceneAnimation const&, SceneAnimation const&) = default;
};

struct Block {
    std::uint32_t face = 0;
    std::uint32_t offset_x = 0;
    std::uint32_t offset_y = 0;
    friend bool operator==(Block const&, Block const&) = default;
};

struct Exit {
    std::string linked_warp;                     // the warp path it leads to
    std::vector<Point> markers;
    std::vector<Block> blocks;
    std::optional<std::pair<float, float>> camera; // angleX, angleY on arrival
    std::uint32_t nb_warp_block = 0;
    friend bool operator==(Exit const&, Exit const&) = default;
};

// An attribute that is missing or not of its type.
struct AttributeError {
    std::string element;
    std::string attribute;
    friend bool operator==(AttributeError const&, AttributeError const&) = default;
};

using SceneError = std::variant<xml::XmlError, AttributeError>;
std::string message(SceneError const& error);

struct Scene {
    std::vector<SceneObject> objects;
    std::vector<SceneAnimation> animations;
    std::vector<Exit> exits;
    std::vector<std::string> other_elements;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> version; // major, minor

    static std::expected<Scene, SceneError> parse(std::span<const std::uint8_t> bytes);
};

// An attribute as u32 (optional '+', decimal digits) or f32, trimmed.
std::expected<std::uint32_t, AttributeError> number(xml::Element const& element, std::string_view attribute);
std::expected<float, AttributeError> float_attr(xml::Element const& element, std::string_view attribute);
// The "marker" children; y negated when `flip`.
std::expected<std::vector<Point>, AttributeError> markers(xml::Element const& element, bool flip);

} // namespace quelvara4_data::scene
