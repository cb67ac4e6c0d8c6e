// The form engine of velmcfg: a screen is a table of field descriptors; one
// engine draws it, moves between the fields, edits each value, applies the
// field's input class and check, and shows a hint and a help window for the
// field being edited.
#pragma once

namespace velm {

struct form_field;
// A check returns nullptr when the value is good, else the message to show;
// it may rewrite the value.
using form_check = const char* (*)(const form_field& f);

struct form_field {
    int prompt_row, prompt_col;
    const char* prompt;      // ":" first: written right of a one-character field
    int row, col;            // where the value is shown and edited
    char* value;             // the record field or a conversion buffer
    int width;               // visible width; 1 makes a single-key field
    int max;                 // characters the value may hold
    const char* cls;         // input class (see forms.cpp), or null
    form_check check;        // further check, or null
    const char* hint;        // centred on the last row while the field is current
    const char* help;        // lines separated by '\n'
    const char* error;       // message of a failed program or character-list class
    bool may_be_blank;
    const char* program = nullptr;  // version checks: the program field of the format
    int bound = 0;                  // method checks: entries of the list shown
};

constexpr int form_esc = 27;
constexpr int form_saved = 324;

// The form's screen: a box with its title, the prompts and the values.
void show_form(const char* title, form_field* fields, int count, int normal, int field_attr);
// Edits until Esc (27) or F10 with every field valid and filled (324).
// first: the field editing starts on.
int run_form(form_field* fields, int count, int normal, int field_attr, int first = 0);
void form_error(const char* message, int field_attr, int field_row);

// Checks, visible for the tests.
const char* check_value(const form_field& f);  // class rule then check
const char* check_version(const form_field& f);
const char* check_method(const form_field& f);
const char* check_ems_xms(const form_field& f);

}  // namespace velm
