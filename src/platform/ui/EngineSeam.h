#pragma once

#include <functional>
#include <memory>

// Where a stand-in for a system facility gets its engine: the factory the application
// installed, else the headless `Fallback` that tests drive. Main thread only.
template<typename Engine, typename Fallback>
class EngineSeam
{
public:
    using Factory = std::function<std::unique_ptr<Engine>()>;

    static void setFactory(Factory factory) { factory_() = std::move(factory); }

    static std::unique_ptr<Engine> make()
    {
        if (factory_())
            if (auto engine = factory_()())
                return engine;
        return std::make_unique<Fallback>();
    }

private:
    static Factory &factory_()
    {
        static Factory factory;
        return factory;
    }
};
